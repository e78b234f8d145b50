#pragma once
#include <string>
#include <string_view>

#include "frame/conversion_options.h"
#include "frame/diagnostics.h"
#include "frame/host.h"

namespace noza {

// What a run did with the song, for a host that has to say so itself when its output is lost.
enum class SongOutcome {
    noSong,              // a help page, or an end before the song was looked at
    unchanged,           // refused or failed: no converted song
    converted,           // the converted song has the song's name, the song the .OLD name
    convertedAsWorkFile  // the converted song is NOZA.RCP (/R, or a rename failed); the song unchanged
};

// One run of the program, from the greeting to the closing sequence.
struct RunContext {
    explicit RunContext(Host& h) : host(h) {}
    Host& host;
    ConversionOptions options;
    Diagnostics diagnostics;
    bool reporterInCharge = true;  // until /E
    bool screenShown = false;      // a full screen has been set up on the display
    SongOutcome song = SongOutcome::noSong;
};

// Runs the program on a command tail as the host delivers it and returns the exit status:
// 0 after a help page or a conversion, the error code otherwise. Under /E an error leaves as
// a NozaError for the host's own handling. `song`, when given, learns what became of the song.
int runNoza(Host& host, std::string_view rawTail, SongOutcome* song = nullptr);

// Prints the three banner lines.
void printBanner(Console& console);

// Discards waiting keys; in screen mode prompts, waits for a new key, clears the screen and
// says goodbye.
void closingSequence(RunContext& run);

}  // namespace noza
