#pragma once
// What the converter must write for a song of the later format ("COME ON MUSIC RECOMPOSER
// RCP3.0", 18 or 36 tracks), worked out from the file format and the documented rules of the
// conversion, and nothing of the converter's code. The decisions it takes where the rules leave
// a detail open are listed at the top of expected_g36.cpp.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/expected_log.h"
#include "tools/song_builder.h"

namespace noza::test {

// The converted song, or the refusal code (then `song` is empty), and the log a log-mode run
// at 15:00 on SONG.RCP prints before the refusal's message, line by line; `logKnown` is false
// where the log is not predicted (a song cut inside its header, after the CM6 name).
struct G36Expected {
    int code = 0;
    std::string song;
    std::vector<std::string> log;
    bool logKnown = true;
};

// `cm6` is the whole CM6 file (22,601 bytes); with /C it is not read. /A, /O and /R change
// where files go, not the bytes.
G36Expected expectedG36Conversion(std::string_view song, std::string_view cm6, const Switches& switches);
G36Expected expectedG36Conversion(const build::G36SongSpec& song, std::string_view cm6, const Switches& switches);

// Pieces of the same rules, for tests that spell out a part.
// The pseudo tempo v and the steps of a CM6 block, as rule 1 works them out.
struct G36Pace {
    std::uint32_t ratio;
    std::uint32_t blockStep;
};
G36Pace expectedG36Pace(std::uint16_t tempo, std::uint16_t timebase, const Switches& switches);
std::uint32_t expectedG36PseudoTempo(std::uint16_t tempo, std::uint16_t timebase, const Switches& switches = {});
// The set-up measure's length in steps: one block's steps per CM6 block and two for the pad note.
std::uint32_t expectedG36MeasureSteps(std::uint16_t tempo, std::uint16_t timebase, const Switches& switches);
// What goes in front of track 1's events, and of every other track that holds events.
std::string expectedG36SetupMeasure(std::uint16_t tempo, std::uint16_t timebase, std::string_view cm6,
                                    const Switches& switches);
std::string expectedG36Rests(std::uint16_t tempo, std::uint16_t timebase, const Switches& switches);
// A track exclusive of the later format: the start event, then the message (as a track keeps it,
// without its opening F0, ending with F7) five bytes to a continuation event, the last filled with F7.
std::string expectedG36Exclusive(std::uint16_t step, std::string_view message);


}  // namespace noza::test
