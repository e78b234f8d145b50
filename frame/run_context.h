#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/conversion_options.h"
#include "base/diagnostics.h"
#include "frame/host.h"
#include "frame/input_files.h"

namespace noza {

// What a run did with the song, for a host that has to say so itself when its output is lost.
enum class SongOutcome {
    noSong,              // a help page, or an end before the song was looked at
    unchanged,           // refused or failed: no converted song
    converted,           // the converted song has the song's name, the song the .OLD name
    convertedAsWorkFile  // the converted song is NOZA.RCP (/R, or a rename failed); the song unchanged
};

// What a run tells its host besides its status.
struct RunOutcome {
    SongOutcome song = SongOutcome::noSong;
    std::string subject;  // what a failure concerned (a file's DOS name, a switch); may be empty
    bool logMode = false;
    ErrorCode code = 0;   // the code that ended the run (its exit status may differ)
    // A folder of songs: each song that was not converted, by what its failure concerned (its
    // own DOS name, or the CM6 file's), with its code.
    std::vector<std::pair<std::string, ErrorCode>> unconverted;
    // The set-up files that the songs converted name and were converted without.
    std::vector<LeftOutFile> leftOut;
};

// One run of the program, from the greeting to the closing sequence.
struct RunContext {
    explicit RunContext(Host& h) : host(h) {}
    Host& host;
    ConversionOptions options;
    Diagnostics diagnostics;
    bool reporterInCharge = true;  // until /E
    bool screenShown = false;      // the host's display has been opened for the run
    SongOutcome song = SongOutcome::noSong;
    std::string subject;  // what the failure that ended the run concerned: a file, a switch
    std::vector<LeftOutFile> leftOut;  // the set-up files the song names that the run left out
    // For the songs after the first of a folder: the options the option screen left, which
    // stand instead of the screen.
    const ConversionOptions* chosenOptions = nullptr;
};

// Prints the three banner lines.
void printBanner(Console& console);

// Discards waiting keys; in screen mode has the display ask for a new key and close, then says
// goodbye, after `lastingLine` (what must stay on the normal screen) when there is one.
void closingSequence(RunContext& run, std::string_view lastingLine = {});

}  // namespace noza
