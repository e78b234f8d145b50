#pragma once
// What a complete log-mode run of the converter must print and write, worked out from the song
// that a test builds and the switches it passes: an oracle that knows the documented log lines
// and byte layout, and nothing of the converter's code.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/song_builder.h"

namespace noza::test {

// The switches of a run besides /M, which every run here has.
struct Switches {
    bool addressReport = false;  // /A
    bool noBank = false;         // /B
    bool reset = false;          // /C
    bool noGs = false;           // /G
    bool nameFromSong = false;   // /O
    bool keep = false;           // /R
    bool slow = false;           // /V
};

// One run on the song SONG.RCP in the current directory.
struct RunSpec {
    build::SongSpec song;
    Switches switches;
    // The source ends this many bytes into the header of its last track (a later track only).
    std::optional<std::size_t> lastTrackHeaderBytes;
    // A file SONG.OLD is already there, so the source cannot take that name.
    bool oldNameTaken = false;
};

// The source file of the run.
std::string sourceBytes(const RunSpec& run);

// The log as printed, line by line, and the refusal code that follows it (0: a normal end).
struct ExpectedRun {
    std::vector<std::string> log;
    int code = 0;
};
// The run is at 15:00 local time.
ExpectedRun expectedRun(const RunSpec& run);

// The converted song, cut where the CM6 blocks stand (they are checked by decoding them).
// Without a CM6 file `beforeBlocks` is the whole song.
struct ExpectedSong {
    std::string beforeBlocks;
    std::uint32_t blockBytes = 0;
    std::uint32_t blockStep = 0;  // what each block lasts
    std::string afterBlocks;
};
ExpectedSong expectedSong(const RunSpec& run);

// NOZA.ADR of a run with /A on a complete CM6 file.
std::string expectedAddressReport();

// Bytes from hexadecimal pairs separated by blanks: "E2 00 00 7F".
std::string hexBytes(const std::string& pairs);

}  // namespace noza::test
