// The GSD file a song names, embedded after the CM6 file: what a GS module and a CM-64 hold
// after a converted song's set-up measure, read by the tests' own player and compared with the
// tests' own reading of the GSD file (tests/support/song_player.h), never with the converter's;
// each GSD message's time before the next; and which files go in, which are left out and what
// the run says of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/memory_files.h"
#include "frame/run_context.h"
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

// What the header names.
struct Names {
    std::string cm6 = "SOUND.CM6";
    std::string gsd = "PIANO.GSD";
    std::string gsdPortB = {};  // RCP 3.0 only
};

// Two tracks of notes and an empty one.
std::string songOf(const Format& f, const Names& names, unsigned timebase = 48, unsigned tempo = 120,
                   unsigned trackOneNotes = 3) {
    if (f.g36) {
        build::G36SongSpec spec;
        spec.trackCount = 18;
        spec.tempo = static_cast<std::uint16_t>(tempo);
        spec.timebase = static_cast<std::uint16_t>(timebase);
        spec.cm6FileName = names.cm6;
        spec.gsFileA = names.gsd;
        spec.gsFileB = names.gsdPortB;
        // Track 2 repeats its first measure (a same-measure repeat), which moves with the measure.
        spec.tracks = {build::g36Track("ONE", build::someG36Notes(3, 0x48)),
                       build::g36Track("TWO", {{0x30, 90, 96, 90}, {0xFD, 0, 0, 0}, {0xFC, 0, 1, 0x30}})};
        return build::buildG36Song(spec);
    }
    build::SongSpec spec;
    spec.tempo = static_cast<std::uint8_t>(tempo);
    spec.timebase = static_cast<std::uint16_t>(timebase);
    spec.cm6FileName = names.cm6;
    spec.gsdFileName = names.gsd;
    // Track 2: a note, a measure end, a same-measure repeat of the measure at offset 2Ch (its
    // first event), a measure end. Track 1 as long as asked, so that an empty track may carry the
    // set-up.
    const std::vector<RcpEvent> two = {{0x30, 24, 20, 90}, {0xFD, 0, 0, 0}, {0xFC, 0, 0x2C, 0}, {0xFD, 0, 0, 0}};
    spec.tracks = {build::TrackSpec{"ONE", build::someNotes(static_cast<int>(trackOneNotes), 0x48), {}, true},
                   build::TrackSpec{"TWO", two, {}, true}, build::TrackSpec{"", {}, {}, true}};
    return build::buildSong(spec);
}

// The header's field of port A's GSD name, and of port B's (RCP 3.0), as the format has them.
std::string gsdField(const Format& f, const std::string& song, int port = 0) {
    const std::size_t at = f.g36 ? (port == 0 ? build::g36::gsFileAOffset : build::g36::gsFileBOffset) : 0x1D6;
    return song.substr(at, 16);
}

const std::string& cm6File() {
    static const std::string cm6 = build::buildCm6Image(3);
    return cm6;
}

struct Ran {
    int status = -1;
    std::string log;
    std::string song;  // SONG.RCP after the run
    RunOutcome outcome;
    bool workFileLeft = false;
};

Ran convertIn(test::FakeHost& fake, const std::string& tail) {
    Ran r;
    Host host = fake.host();
    r.status = runNoza(host, tail, &r.outcome);
    r.log = fake.console.output;
    r.song = fake.files.files.at("SONG.RCP");
    r.workFileLeft = fake.files.files.contains("NOZA.RCP");
    return r;
}

// The exclusives sent to a GS module (model 42h).
bool toGsModule(const PlayedExclusive& e) { return e.bytes.size() > 4 && e.bytes[1] == 0x41 && e.bytes[3] == 0x42; }
// A GSD file's messages go to 40 00 00 and up; the program's own GS messages (the display text
// at 10 00 00, the master volume at 40 00 04) are not among them but for the master volume.
bool fromGsdFile(const PlayedExclusive& e) {
    return toGsModule(e) && e.bytes.size() > 8 && e.bytes[5] >= 0x40 && !(e.bytes[5] == 0x40 && e.bytes[6] == 0 && e.bytes[7] == 4);
}

constexpr double tolerance = 1e-9;

// With the CM6 file and a GSD file, at timebases 48 and 480, with and without /C and /W: the
// CM-64 holds the CM6 file, the GS module what the GSD file's own reading gives (for a file of
// distinct values and one of power-on values), every checksum right; the GSD file's messages
// come after the CM6 file's, each given its line time and 20 ms (40 ms with /W) before the
// next; and the song still plays whole after the measure.
TEST(GsdEmbedding, TheModulesHoldBothFilesAtEveryTimebase) {
    for (const Format& f : {rcp2, g36}) {
        for (const build::GsdContent content : {build::GsdContent::distinct, build::GsdContent::powerOn}) {
            const std::string gsd = build::buildGsdFile(content);
            for (const char* switches : {"", "/C", "/W", "/W /C"}) {
                for (unsigned timebase : {48u, 480u}) {
                  // RCP 2.0: a track 1 too long for the measure too (1,500 notes, 6 KB), whose
                  // set-up the empty track carries.
                  for (unsigned notes : f.g36 ? std::vector<unsigned>{3} : std::vector<unsigned>{3, 1500}) {
                    SCOPED_TRACE(std::string(f.name) + " " + switches + " timebase " + std::to_string(timebase) +
                                 (content == build::GsdContent::distinct ? " distinct" : " power-on") + ", " +
                                 std::to_string(notes) + " notes in track 1");
                    test::FakeHost fake;
                    const std::string source = songOf(f, {}, timebase, 120, notes);
                    fake.files.files["SONG.RCP"] = source;
                    fake.files.files["SOUND.CM6"] = cm6File();
                    fake.files.files["PIANO.GSD"] = gsd;
                    const Ran r = convertIn(fake, std::string("SONG.RCP /M ") + switches);
                    ASSERT_EQ(r.status, 0) << test::readable(r.log);
                    EXPECT_TRUE(r.outcome.leftOut.empty());

                    const Playback p = test::playSong(r.song);
                    ASSERT_TRUE(p.wellFormed) << p.fault;
                    const std::vector<PlayedExclusive> setup = setupMessages(p);
                    const test::ModuleMemory gs = test::gsMemory(setup);
                    EXPECT_EQ(gs.badChecksums, 0);
                    // Past the program's own GS messages, the module holds the GSD file's reading.
                    const test::ModuleMemory fromFile = test::gsdMemory(gsd);
                    for (const auto& [address, value] : fromFile.bytes) {
                        const auto held = gs.bytes.find(address);
                        ASSERT_NE(held, gs.bytes.end()) << std::hex << address;
                        EXPECT_EQ(held->second, value) << std::hex << address;
                    }
                    const bool reset = std::string(switches).find("/C") != std::string::npos;
                    const test::ModuleMemory cm64 = test::cm64Memory(setup);
                    EXPECT_EQ(cm64.badChecksums, 0);
                    if (!reset) {
                        EXPECT_EQ(test::cm6MemoryMismatch(cm64, cm6File()), "");
                    }

                    // 52 messages from the file, after every message to the CM-64, each with its
                    // line time and pause before the next (the last before the measure ends).
                    std::vector<std::size_t> fromGsd;
                    std::size_t lastToCm64 = 0;
                    for (std::size_t i = 0; i < setup.size(); ++i) {
                        if (fromGsdFile(setup[i])) fromGsd.push_back(i);
                        if (setup[i].bytes[3] == 0x16) lastToCm64 = i;
                    }
                    ASSERT_EQ(fromGsd.size(), 52u);
                    EXPECT_GT(fromGsd.front(), lastToCm64);
                    const double pause = std::string(switches).find("/W") != std::string::npos ? 0.040 : 0.020;
                    std::size_t bytes = 0;
                    for (std::size_t i : fromGsd) {
                        bytes += setup[i].bytes.size();
                        const double next = i + 1 < setup.size() ? setup[i + 1].seconds : p.firstMeasureEndSeconds;
                        EXPECT_GE(next - setup[i].seconds, setup[i].lineSeconds() + pause - tolerance) << "message " << i;
                    }
                    EXPECT_EQ(bytes, 6190u);

                    // The song after the measure, note for note.
                    const Playback before = test::playSong(source);
                    ASSERT_EQ(p.notes.size(), before.notes.size());
                    for (std::size_t i = 0; i < p.notes.size(); ++i)
                        EXPECT_EQ(p.notes[i].tick, before.notes[i].tick + p.firstMeasureEndTick) << "note " << i;
                    // Where track 1 is too long, the empty track 3 sends the set-up.
                    EXPECT_EQ(setup.front().track, notes > 3 && !reset ? 3 : 1);
                  }
                }
            }
        }
    }
}

// Each of the GSD file's messages gets its line time and 20 ms (40 ms with /W) before the next
// at any tempo and timebase, in seconds through the song's tempo map; where the ticks are so
// short that the pause passes an event's step field, silent notes carry it on.
TEST(GsdEmbedding, EveryGsdMessageGetsItsPauseAtAnyTempo) {
    struct Pace {
        const Format& format;
        unsigned tempo, timebase;
    };
    const Pace paces[] = {{rcp2, 30, 48},   {rcp2, 255, 48},   {rcp2, 30, 480},    {rcp2, 255, 480},
                          {g36, 30, 48},    {g36, 7680, 48},   {g36, 2000, 480},   {g36, 65535, 65535}};
    const std::string gsd = build::buildGsdFile();
    for (const Pace& pace : paces) {
        for (const char* switches : {"", "/W", "/V"}) {
            SCOPED_TRACE(std::string(pace.format.name) + " " + switches + " tempo " + std::to_string(pace.tempo) +
                         " timebase " + std::to_string(pace.timebase));
            test::FakeHost fake;
            fake.files.files["SONG.RCP"] = songOf(pace.format, {}, pace.timebase, pace.tempo);
            fake.files.files["SOUND.CM6"] = cm6File();
            fake.files.files["PIANO.GSD"] = gsd;
            const Ran r = convertIn(fake, std::string("SONG.RCP /M ") + switches);
            ASSERT_EQ(r.status, 0) << test::readable(r.log);
            const Playback p = test::playSong(r.song);
            ASSERT_TRUE(p.wellFormed) << p.fault;
            const std::vector<PlayedExclusive> setup = setupMessages(p);
            const double pause = std::string(switches) == "/W" ? 0.040 : 0.020;
            std::size_t checked = 0;
            for (std::size_t i = 0; i < setup.size(); ++i) {
                if (!fromGsdFile(setup[i])) continue;
                ++checked;
                const double next = i + 1 < setup.size() ? setup[i + 1].seconds : p.firstMeasureEndSeconds;
                EXPECT_GE(next - setup[i].seconds, setup[i].lineSeconds() + pause - tolerance) << "message " << i;
            }
            EXPECT_EQ(checked, 52u);
        }
    }
}

// Which set-up files go in: the GSD file alone, the CM6 file alone, both; a GSD file that is not
// there or that port B names (left out, and said); a broken one (refused before anything is
// written); /N; one named for the run. The header's name of an embedded GSD file is blanked,
// any other kept; a converted song is known as such when converted again.
TEST(GsdEmbedding, WhichFilesGoIn) {
    const std::string gsd = build::buildGsdFile(build::GsdContent::distinct);
    const auto withByte = [&](std::size_t at, char value) {
        std::string broken = gsd;
        broken[at] = value;
        return broken;
    };
    struct Case {
        const char* what;
        Format format;
        Names names;
        std::map<std::string, std::string> files;  // besides SONG.RCP
        std::string switches;
        int status;
        bool cm6In, gsdIn;
        std::vector<LeftOutFile> leftOut;
    };
    const std::map<std::string, std::string> both = {{"SOUND.CM6", cm6File()}, {"PIANO.GSD", gsd}};
    const std::vector<Case> cases = {
        {"both", rcp2, {}, both, "", 0, true, true, {}},
        {"both, RCP 3.0", g36, {}, both, "", 0, true, true, {}},
        {"the GSD file alone", rcp2, {"", "PIANO.GSD"}, {{"PIANO.GSD", gsd}}, "", 0, false, true, {}},
        {"the GSD file alone, RCP 3.0", g36, {"", "PIANO.GSD"}, {{"PIANO.GSD", gsd}}, "", 0, false, true, {}},
        {"the CM6 file alone", rcp2, {"SOUND.CM6", ""}, {{"SOUND.CM6", cm6File()}}, "", 0, true, false, {}},
        {"the GSD file not there", rcp2, {}, {{"SOUND.CM6", cm6File()}}, "", 0, true, false,
         {{"PIANO.GSD", LeftOutReason::missing}}},
        {"a GSD name that leads elsewhere", rcp2, {"SOUND.CM6", "SUB\\A.GSD"}, both, "", 0, true, false,
         {{"SUB\\A.GSD", LeftOutReason::anotherPlace}}},
        {"port B's file too", g36, {"SOUND.CM6", "PIANO.GSD", "PORTB.GSD"}, both, "", 0, true, true,
         {{"PORTB.GSD", LeftOutReason::portB}}},
        {"/N", rcp2, {}, both, "/N", 0, true, false, {}},
        {"a GSD file named for the run", rcp2, {"SOUND.CM6", "OTHER.GSD"}, both, "PIANO.GSD", 0, true, true, {}},
        {"/O: the song's name", rcp2, {"SOUND.CM6", "OTHER.GSD"}, {{"SONG.CM6", cm6File()}, {"SONG.GSD", gsd}}, "/O",
         0, true, true, {}},
        {"with /C", rcp2, {"", "PIANO.GSD"}, {{"PIANO.GSD", gsd}}, "/C", 0, false, true, {}},
        {"neither file named", rcp2, {"", ""}, both, "", 202, false, false, {}},
        {"only a GSD file named, and not there", rcp2, {"", "PIANO.GSD"}, {}, "", 53, false, false, {}},
        {"only port B's GSD file named", g36, {"", "", "PORTB.GSD"}, {{"PORTB.GSD", gsd}}, "", 202, false, false, {}},
        {"a GSD file cut short", rcp2, {}, {{"SOUND.CM6", cm6File()}, {"PIANO.GSD", gsd.substr(0, 0xA70)}}, "", 214,
         false, false, {}},
        {"another signature", rcp2, {}, {{"SOUND.CM6", cm6File()}, {"PIANO.GSD", withByte(0x0E, 'X')}}, "", 214,
         false, false, {}},
        {"a byte of 80h that would be sent", rcp2, {}, {{"SOUND.CM6", cm6File()}, {"PIANO.GSD", withByte(0x24, '\x80')}},
         "", 214, false, false, {}},
        {"a byte of 80h in a part, sent as nibbles", rcp2, {},
         {{"SOUND.CM6", cm6File()}, {"PIANO.GSD", withByte(0x36 + 0x7A + 0x19, '\x80')}}, "", 214, false, false, {}},
        {"a byte of 80h in a drum map's spare bytes", rcp2, {},
         {{"SOUND.CM6", cm6File()}, {"PIANO.GSD", withByte(0x7D6 + 0x148, '\x80')}}, "", 0, true, true, {}},
        {"a named GSD file not there", rcp2, {}, {{"SOUND.CM6", cm6File()}}, "NONE.GSD", 53, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeHost fake;
        const std::string source = songOf(c.format, c.names);
        fake.files.files["SONG.RCP"] = source;
        for (const auto& [name, bytes] : c.files) fake.files.files[name] = bytes;
        const Ran r = convertIn(fake, "SONG.RCP /M " + c.switches);
        ASSERT_EQ(r.status, c.status) << test::readable(r.log);
        EXPECT_EQ(r.outcome.leftOut, c.leftOut);
        if (c.status != 0) {
            EXPECT_EQ(r.song, source);
            EXPECT_FALSE(r.workFileLeft);
            continue;
        }
        const Playback p = test::playSong(r.song);
        ASSERT_TRUE(p.wellFormed) << p.fault;
        const std::vector<PlayedExclusive> setup = setupMessages(p);
        const auto count = [&](auto which) { return std::count_if(setup.begin(), setup.end(), which); };
        EXPECT_EQ(count([](const PlayedExclusive& e) { return e.bytes[3] == 0x16 && e.bytes[5] != 0x7F; }),
                  c.cm6In ? static_cast<long>(test::documentedSentAreas) : 0);
        EXPECT_EQ(count(fromGsdFile), c.gsdIn ? 52 : 0);
        EXPECT_EQ(test::gsMemory(setup).badChecksums, 0);
        // The name of an embedded GSD file is blanked, any other kept; port B's always kept.
        EXPECT_EQ(gsdField(c.format, r.song), c.gsdIn ? std::string(16, '\0') : gsdField(c.format, source));
        if (c.format.g36) {
            EXPECT_EQ(gsdField(c.format, r.song, 1), gsdField(c.format, source, 1));
        }
        // What was left out is in the log, with the name looked for.
        for (const LeftOutFile& left : c.leftOut)
            EXPECT_NE(r.log.find("FILE_NAME;" + left.name), std::string::npos) << left.name;
        // Converted again: known as converted.
        Host again = fake.host();
        EXPECT_EQ(runNoza(again, "SONG.RCP /M " + c.switches), 212);
    }
}

// NOZA.ADR lists the GSD file's messages after the CM6 file's areas, each with the address the
// tests' own reading of the file sends it to, the end row last.
TEST(GsdEmbedding, TheAddressReportListsTheGsdFileAfterTheCm6File) {
    test::FakeHost fake;
    const std::string gsd = build::buildGsdFile(build::GsdContent::distinct);
    fake.files.files["SONG.RCP"] = songOf(rcp2, {});
    fake.files.files["SOUND.CM6"] = cm6File();
    fake.files.files["PIANO.GSD"] = gsd;
    ASSERT_EQ(convertIn(fake, "SONG.RCP /M /A").status, 0);
    std::vector<std::string> rows;
    const std::string& report = fake.files.files.at("NOZA.ADR");
    for (std::size_t at = 0; at < report.size();) {
        const std::size_t end = report.find("\r\n", at);
        rows.push_back(report.substr(at, end - at));
        at = end + 2;
    }
    const std::size_t cm6Rows = std::size(test::documentedAreas);
    const std::vector<std::vector<std::uint8_t>> messages = test::gsdMessages(gsd);
    ASSERT_EQ(rows.size(), 1 + cm6Rows + messages.size() + 1);
    EXPECT_EQ(rows[cm6Rows].substr(0, 5), std::string(test::documentedAreas[cm6Rows - 1].fileAddress) + "h");
    for (std::size_t i = 0; i < messages.size(); ++i) {
        char address[16];
        std::snprintf(address, sizeof address, ":%02X %02X %02X:", messages[i][5], messages[i][6], messages[i][7]);
        EXPECT_NE(rows[1 + cm6Rows + i].find(address), std::string::npos) << rows[1 + cm6Rows + i];
    }
    EXPECT_NE(rows.back().find(":-- -- --:"), std::string::npos);
}

// The program itself, on a disk: a GSD file the song names that is not there is said on
// standard error after the conversion, and in the English log with its name; a broken one ends
// the run with 214, said plainly when the log goes to a file.
TEST(GsdEmbedding, TheRunSaysWhatItLeftOutAndWhatItRefused) {
    const std::map<std::string, std::string> english = {{"LC_ALL", ""}, {"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}};
    {
        test::TempDir dir;
        dir.write("song.rcp", songOf(rcp2, {}));
        dir.write("sound.cm6", cm6File());
        const test::RunResult r = test::runNozaIn(dir.path(), {"song.rcp", "/M"}, 10, english);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.err, "noza: note: the GSD file the song names is not there: converted without it: PIANO.GSD\n");
        EXPECT_NE(r.out.find(">Working out the GSD file name...\n>The GSD file isn't there, so I'll convert without it\n"
                             "FILE_NAME;PIANO.GSD\n>Done\n"),
                  std::string::npos)
            << r.out;
    }
    {
        test::TempDir dir;
        const std::string source = songOf(rcp2, {});
        dir.write("song.rcp", source);
        dir.write("sound.cm6", cm6File());
        dir.write("piano.gsd", build::buildGsdFile().substr(0, 100));
        const test::RunResult r = test::runNozaIn(dir.path(), {"song.rcp", "/M"}, 10);
        EXPECT_EQ(r.status, 214);
        EXPECT_EQ(r.err, "noza: error 214: not a complete GSD file: piano.gsd\n");
        EXPECT_EQ(dir.read("song.rcp"), source);
        EXPECT_EQ(test::entries(dir.path()), (std::set<std::string>{"song.rcp", "sound.cm6", "piano.gsd"}));
    }
}

}  // namespace
}  // namespace noza
