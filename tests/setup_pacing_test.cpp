// The set-up measure as a sequencer plays a converted song, read by the tests' own player
// (tests/support/song_player.h), never by the converter's code: how long it lasts and what each
// message gets before the next at every timebase and tempo, /W's pauses for the first LA
// modules, and that the song's own music follows the set-up whole, with the module's memory as
// the CM6 file has it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/memory_files.h"
#include "frame/run_sequence.h"
#include "tests/support/documented_areas.h"
#include "tests/support/song_player.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using test::Playback;
using test::PlayedExclusive;
using test::setupMessages;

using Format = test::SongFormat;
constexpr const Format& rcp2 = test::rcp2Format;
constexpr const Format& g36 = test::g36Format;

// Two tracks of notes (the second with a repeat and a same-measure repeat in RCP 2.0, a
// same-measure repeat in RCP 3.0) and an empty track.
std::string songAt(const Format& f, unsigned tempo, unsigned timebase) {
    if (f.g36) {
        build::G36SongSpec spec;
        spec.trackCount = 18;
        spec.tempo = static_cast<std::uint16_t>(tempo);
        spec.timebase = static_cast<std::uint16_t>(timebase);
        spec.tracks = {build::g36Track("ONE", build::someG36Notes(3, 0x48)),
                       build::g36Track("TWO", {{0x30, 90, 96, 90}, {0xFD, 0, 0, 0}, {0xFC, 0, 1, 0x30}})};
        return build::buildG36Song(spec);
    }
    build::SongSpec spec;
    spec.tempo = static_cast<std::uint8_t>(tempo);
    spec.timebase = static_cast<std::uint16_t>(timebase);
    // F9 repeat start; F8 with 3 plays; the same-measure event repeats the measure at offset 2Ch,
    // the track's first event.
    const std::vector<RcpEvent> two = {{0xF9, 0, 0, 0x40}, {0x30, 24, 20, 90}, {0xF8, 3, 0, 0x40},
                                       {0xFD, 0, 0, 0},    {0xFC, 0, 0x2C, 0},  {0xFD, 0, 0, 0}};
    spec.tracks = {build::TrackSpec{"ONE", build::someNotes(3, 0x48), {}, true}, build::TrackSpec{"TWO", two, {}, true},
                   build::TrackSpec{"", {}, {}, true}};
    return build::buildSong(spec);
}

const std::string& cm6File() {
    static const std::string cm6 = build::buildCm6Image(2);
    return cm6;
}

// The song converted with SOUND.CM6 beside it; also whether a second run finds it converted.
struct Converted {
    std::string source, song;
    bool recognised = false;
};
Converted converted(const Format& f, unsigned tempo, unsigned timebase, const std::string& switches,
                    bool runAgain = false) {
    test::FakeHost fake;
    Converted c;
    c.source = songAt(f, tempo, timebase);
    fake.files.files["SONG.RCP"] = c.source;
    fake.files.files["SOUND.CM6"] = cm6File();
    Host host = fake.host();
    EXPECT_EQ(runNoza(host, "SONG.RCP SOUND.CM6 /M " + switches), 0) << test::readable(fake.console.output);
    c.song = fake.files.files.at("SONG.RCP");
    if (runAgain) {
        Host again = fake.host();
        c.recognised = runNoza(again, "SONG.RCP SOUND.CM6 /M " + switches) == 212;
    }
    return c;
}


// Each message's time before the next one, the last's before the measure ends.
std::vector<double> timesBeforeNext(const Playback& p) {
    const std::vector<PlayedExclusive> setup = setupMessages(p);
    std::vector<double> times;
    for (std::size_t i = 0; i < setup.size(); ++i)
        times.push_back((i + 1 < setup.size() ? setup[i + 1].seconds : p.firstMeasureEndSeconds) - setup[i].seconds);
    return times;
}

bool isCm64Reset(const PlayedExclusive& e) {
    return e.bytes.size() >= 8 && e.bytes[3] == 0x16 && e.bytes[5] == 0x7F && e.bytes[6] == 0 && e.bytes[7] == 0;
}

constexpr double tolerance = 1e-9;

TEST(SetupPacing, EveryTimebaseTakesAtLeastTheTimeOfTimebase48) {
    const std::vector<unsigned> tempos2 = {30, 60, 120, 200, 255};
    const std::vector<unsigned> tempos3 = {30, 120, 255, 500, 900, 2000, 7680};
    for (const Format& f : {rcp2, g36}) {
        for (const char* switches : {"", "/V", "/C", "/G /B"}) {
            for (unsigned tempo : f.g36 ? tempos3 : tempos2) {
                SCOPED_TRACE(std::string(f.name) + " " + switches + " tempo " + std::to_string(tempo));
                const Playback at48 = test::playSong(converted(f, tempo, 48, switches).song);
                const std::vector<double> times48 = timesBeforeNext(at48);
                ASSERT_TRUE(at48.wellFormed) << at48.fault;
                EXPECT_GT(at48.firstMeasureEndSeconds, 0.0);
                for (unsigned timebase : {60u, 80u, 96u, 120u, 160u, 192u, 240u, 384u, 480u}) {
                    SCOPED_TRACE("timebase " + std::to_string(timebase));
                    const Playback p = test::playSong(converted(f, tempo, timebase, switches).song);
                    ASSERT_TRUE(p.wellFormed) << p.fault;
                    EXPECT_GE(p.firstMeasureEndSeconds, at48.firstMeasureEndSeconds - tolerance);
                    // And not much longer: within the rounding of a ratio of 31 or more.
                    EXPECT_LT(p.firstMeasureEndSeconds, at48.firstMeasureEndSeconds * (1 + 1.0 / 31));
                    const std::vector<double> times = timesBeforeNext(p);
                    ASSERT_EQ(times.size(), times48.size());
                    for (std::size_t i = 0; i < times.size(); ++i)
                        EXPECT_GE(times[i], times48[i] - tolerance) << "message " << i;
                }
            }
        }
    }
}

// /W: every message of the set-up measure has its own line time and 40 ms before the next (the
// last before the measure ends), 420 ms after the CM-64 reset; a song converted so is still
// known as converted.
TEST(SetupPacing, EarlyModulesGetTheirPauses) {
    struct Pace {
        const Format& format;
        unsigned tempo, timebase;
    };
    std::vector<Pace> paces;
    for (unsigned timebase : {48u, 480u}) {
        for (unsigned tempo : {30u, 120u, 255u}) paces.push_back({rcp2, tempo, timebase});
        for (unsigned tempo : {30u, 120u, 255u, 1000u, 7680u}) paces.push_back({g36, tempo, timebase});
    }
    // Ticks so short that a pause passes a step field: silent notes carry it on.
    paces.push_back({g36, 65535, 65535});
    for (const Pace& pace : paces) {
        for (const char* switches : {"/W", "/W /C", "/W /V", "/W /G /B"}) {
            SCOPED_TRACE(std::string(pace.format.name) + " " + switches + " tempo " + std::to_string(pace.tempo) +
                         " timebase " + std::to_string(pace.timebase));
            const Converted c = converted(pace.format, pace.tempo, pace.timebase, switches, true);
            EXPECT_TRUE(c.recognised);
            const Playback p = test::playSong(c.song);
            ASSERT_TRUE(p.wellFormed) << p.fault;
            const std::vector<PlayedExclusive> setup = setupMessages(p);
            const std::vector<double> times = timesBeforeNext(p);
            ASSERT_FALSE(setup.empty());
            bool resetSeen = false;
            for (std::size_t i = 0; i < setup.size(); ++i) {
                EXPECT_GE(times[i], setup[i].lineSeconds() + 0.040 - tolerance) << "message " << i << " of " << setup.size();
                if (!isCm64Reset(setup[i])) continue;
                // Its track sends nothing at all in the 420 ms after it: no message, no bank.
                resetSeen = true;
                double next = times[i];
                for (const test::PlayedEvent& e : p.others)
                    if (e.track == setup[i].track && e.tick >= setup[i].tick)
                        next = std::min(next, e.seconds - setup[i].seconds);
                EXPECT_GE(next, 0.420 - tolerance);
            }
            EXPECT_EQ(resetSeen, std::string(switches).find("/C") != std::string::npos);
        }
    }
}

// Played through, the converted song is the set-up and then the song as it was: every note of
// every track as many ticks and seconds later as the set-up measure lasts, the rest of it
// unchanged; the CM-64's memory afterwards holds every area of the CM6 file that is sent, and a
// GS module shows the text and gets its master volume.
TEST(SetupPacing, TheSongPlaysWholeAfterTheSetUp) {
    for (const Format& f : {rcp2, g36}) {
        for (const char* switches : {"", "/C", "/W", "/V /B"}) {
            for (unsigned timebase : {48u, 96u, 240u, 480u}) {
                SCOPED_TRACE(std::string(f.name) + " " + switches + " timebase " + std::to_string(timebase));
                const Converted c = converted(f, 150, timebase, switches);
                const Playback before = test::playSong(c.source), after = test::playSong(c.song);
                ASSERT_TRUE(before.wellFormed) << before.fault;
                ASSERT_TRUE(after.wellFormed) << after.fault;
                ASSERT_FALSE(before.notes.empty());
                EXPECT_TRUE(before.exclusives.empty());

                const std::uint64_t shiftTicks = after.firstMeasureEndTick;
                const double shiftSeconds = after.firstMeasureEndSeconds;
                ASSERT_EQ(after.notes.size(), before.notes.size());
                for (std::size_t i = 0; i < before.notes.size(); ++i) {
                    test::PlayedNote moved = before.notes[i];
                    moved.tick += shiftTicks;
                    EXPECT_EQ(after.notes[i].tick, moved.tick) << "note " << i;
                    EXPECT_NEAR(after.notes[i].seconds, before.notes[i].seconds + shiftSeconds, 1e-6) << "note " << i;
                    moved.seconds = after.notes[i].seconds;
                    EXPECT_EQ(after.notes[i], moved) << "note " << i;
                }
                // Every exclusive belongs to the set-up measure.
                EXPECT_EQ(setupMessages(after).size(), after.exclusives.size());

                const test::ModuleMemory memory = test::cm64Memory(after.exclusives);
                EXPECT_EQ(memory.badChecksums, 0);
                const bool reset = std::string(switches).find("/C") != std::string::npos;
                if (reset) {
                    // The reset: data 00 to 7F 00 00, and nothing else.
                    EXPECT_EQ(memory.bytes, (std::map<std::uint32_t, std::uint8_t>{{test::cm64Address(0x7F, 0, 0), 0}}));
                } else {
                    EXPECT_EQ(test::cm6MemoryMismatch(memory, cm6File()), "");
                }
                const std::vector<PlayedExclusive> setup = setupMessages(after);
                ASSERT_GE(setup.size(), 2u);
                const std::string display(setup[0].bytes.begin() + 8, setup[0].bytes.begin() + 24);
                EXPECT_EQ(display, "  --- NOZA ---  ");
                EXPECT_EQ(setup[1].bytes, (std::vector<std::uint8_t>{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x00,
                                                                      0x3C, 0xF7}));
            }
        }
    }
}

}  // namespace
}  // namespace noza
