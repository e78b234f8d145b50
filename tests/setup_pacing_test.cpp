// How long the set-up measure lasts, read from the converted song's own events: at every
// timebase the measure, and each exclusive block's time before the next event, at least as long
// as at timebase 48 for the same tempo and switches, in both formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/memory_files.h"
#include "frame/run_sequence.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

// The measure as the converted song's track 1 plays it, in seconds.
struct Pacing {
    double measure = 0;        // from the pseudo tempo to the end of the measure
    double shortestBlock = 0;  // the shortest time an exclusive has before the next event
};

struct Format {
    const char* name;
    std::size_t firstEvent;  // where track 1's events begin
    std::size_t eventSize;
    bool g36;
};
constexpr Format rcp2{"RCP 2.0", 0x586 + 44, 4, false};
constexpr Format g36{"RCP 3.0", 0xC98 + 46, 6, true};

std::uint32_t u16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
}

// Reads the events of track 1 from its first: the pseudo tempo (E7h, its ratio in 64ths of the
// song's tempo), then every event's step up to the measure's end (FDh); continuations of an
// exclusive (F7h) carry message bytes, not steps. A step lasts 60 / (tempo x ratio / 64 x
// timebase) seconds.
Pacing pacingOf(const std::string& song, const Format& f, unsigned tempo, unsigned timebase) {
    const auto code = [&](std::size_t at) { return static_cast<std::uint8_t>(song[at]); };
    const auto step = [&](std::size_t at) { return f.g36 ? u16(song, at + 2) : static_cast<std::uint8_t>(song[at + 1]); };
    const auto gate = [&](std::size_t at) { return f.g36 ? u16(song, at + 4) : static_cast<std::uint8_t>(song[at + 2]); };
    std::size_t at = f.firstEvent;
    EXPECT_EQ(code(at), 0xE7);
    const double stepSeconds = 60.0 * 64 / (double(tempo) * gate(at) * timebase);
    Pacing p;
    p.shortestBlock = 1e9;
    std::uint64_t steps = 0;
    for (at += f.eventSize; at + f.eventSize <= song.size() && code(at) != 0xFD; at += f.eventSize) {
        if (code(at) == 0xF7) continue;
        steps += step(at);
        // A CM6 block or the reset: an exclusive with a step of its own.
        if (code(at) == 0x98 && step(at) > 0) p.shortestBlock = std::min(p.shortestBlock, step(at) * stepSeconds);
    }
    p.measure = steps * stepSeconds;
    return p;
}

std::string songAt(const Format& f, unsigned tempo, unsigned timebase) {
    if (f.g36) {
        build::G36SongSpec spec;
        spec.tempo = static_cast<std::uint16_t>(tempo);
        spec.timebase = static_cast<std::uint16_t>(timebase);
        spec.tracks = {build::G36TrackSpec{}};
        return build::buildG36Song(spec);
    }
    build::SongSpec spec;
    spec.tempo = static_cast<std::uint8_t>(tempo);
    spec.timebase = static_cast<std::uint16_t>(timebase);
    spec.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}};
    return build::buildSong(spec);
}

Pacing convertedPacing(const Format& f, unsigned tempo, unsigned timebase, const std::string& switches) {
    test::FakeHost fake;
    fake.files.files["SONG.RCP"] = songAt(f, tempo, timebase);
    fake.files.files["SOUND.CM6"] = build::buildCm6Image(2);
    Host host = fake.host();
    EXPECT_EQ(runNoza(host, "SONG.RCP /M " + switches), 0) << test::readable(fake.console.output);
    return pacingOf(fake.files.files.at("SONG.RCP"), f, tempo, timebase);
}

TEST(SetupPacing, EveryTimebaseTakesAtLeastTheTimeOfTimebase48) {
    for (const Format& f : {rcp2, g36}) {
        for (const char* switches : {"", "/V", "/C", "/G /B"}) {
            for (unsigned tempo : {30u, 60u, 120u, 200u, 255u}) {
                const Pacing at48 = convertedPacing(f, tempo, 48, switches);
                EXPECT_GT(at48.measure, 0.1);
                for (unsigned timebase : {60u, 80u, 96u, 120u, 160u, 192u, 240u, 384u, 480u}) {
                    SCOPED_TRACE(std::string(f.name) + " " + switches + " tempo " + std::to_string(tempo) + " timebase " +
                                 std::to_string(timebase));
                    const Pacing p = convertedPacing(f, tempo, timebase, switches);
                    EXPECT_GE(p.measure, at48.measure);
                    EXPECT_GE(p.shortestBlock, at48.shortestBlock);
                    // And not much longer: within the rounding of one ratio step.
                    EXPECT_LT(p.measure, at48.measure * 1.5);
                }
            }
        }
    }
}

}  // namespace
}  // namespace noza
