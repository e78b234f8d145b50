// Whole conversions of songs of the later format (RCP3.0, 18 or 36 tracks) in log mode: the
// built program run on generated songs in a temporary directory, its result compared byte for
// byte and its log line by line with what tests/support/expected_g36 works out from the song
// and the switches, its status and message with the refusal the song calls for.
//
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/console.h"
#include "tests/support/expected_g36.h"
#include "tests/support/expected_log.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using build::G36Event;
using build::G36SongSpec;
using build::G36TrackSpec;
using test::expectSameBytes;
using test::expectSameLines;
using test::hexAround;
using test::pieces;
using test::readable;
using test::sjis;
using test::Switches;

constexpr int hour = 15;
const std::string cm6Format = build::buildCm6Image(5);

const std::map<int, std::string> messages = {
    {201, "このＲＣＰファイルはノザちゃんわかんないの、ごめんしてね。"},
    {204, "データが大きすぎて、ノザちゃんのトラックに入りきらないよぉ、ごめんねお兄ちゃん。"},
    {205, "ＲＣＰファイルがとちゅうで終わってるの、ノザちゃんびっくりしちゃったよぉ。"},
    {207, "てんぽが０だと、ノザちゃんどうしたらいいのかわかんなぁい。"},
    {212, "このＲＣＰファイルにはもうノザちゃんがせっとあっぷを入れてあるの、２回は入れられないよぉ。"},
};

// ---- songs ---------------------------------------------------------------------------------

G36Event sameMeasure(std::uint16_t measure, std::uint16_t targetEvent) {
    return {0xFC, 0, measure, static_cast<std::uint16_t>(0x30 + targetEvent)};
}

std::vector<G36Event> notesAnd(std::vector<G36Event> more, int notes = 3) {
    std::vector<G36Event> events = build::someG36Notes(notes);
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

// Same-measure events in tracks 1, 2 and 3; notes whose fields hold FC and FE; exclusives and
// a comment of the song's own, whose continuation events must be copied as they stand; a tempo
// change above 255; empty tracks between.
G36SongSpec songOf(std::uint16_t count) {
    G36SongSpec song;
    song.trackCount = count;
    song.title = sjis("てすとの曲 ") + "\x1A\r\nSONG";
    song.tracks.resize(count);
    song.tracks[0] = build::g36Track("FIRST", notesAnd({sameMeasure(1, 0), {0xE7, 0, 0, 0x0150}}));
    song.tracks[1] = build::g36Track(sjis("ベース"), notesAnd({{0x3C, 0xFE, 0x00FC, 0x00FE},
                                                               sameMeasure(2, 1),
                                                               {0x98, 0x10, 8, 0x20},
                                                               {0xF7, 0x41, 0x1210, 0x8342},
                                                               {0xF7, 0x00, 0x7F00, 0xF784},
                                                               {0xF6, 0x54, 0x5845, 0x2054},
                                                               {0xF7, 0x20, 0x2020, 0x2020}}));
    song.tracks[2] = build::g36Track("DRUMS", notesAnd({sameMeasure(1, 3)}, 5));
    song.tracks[2].rhythm = 0x80;
    for (std::uint16_t t = 4; t <= count; ++t)
        if (t % 5 != 0)
            song.tracks[t - 1] = build::g36Track("TRACK " + std::to_string(t),
                                                 build::someG36Notes(t % 4 + 1, static_cast<std::uint8_t>(0x30 + t)));
    song.footer = "RCFW" + std::string("\x01\x00", 2) + std::string(28, '\x1A');
    return song;
}

G36SongSpec with(G36SongSpec song, std::uint16_t tempo, std::uint16_t timebase) {
    song.tempo = tempo;
    song.timebase = timebase;
    return song;
}

// ---- running -------------------------------------------------------------------------------

std::vector<std::string> arguments(const Switches& s) {
    std::vector<std::string> args{"song", "/M"};
    const std::pair<bool, const char*> flags[] = {{s.addressReport, "/A"}, {s.noBank, "/B"},       {s.reset, "/C"},
                                                  {s.noGs, "/G"},          {s.nameFromSong, "/O"}, {s.keep, "/R"},
                                                  {s.slow, "/V"}};
    for (auto [on, flag] : flags)
        if (on) args.push_back(flag);
    return args;
}

// Runs the program on the song (SONG.RCP) and checks its status, message and files. The CM6
// file is the one the song names, SONG.CM6 with /O, none with /C.
void convertAndCheck(const std::string& source, const std::string& cm6Name, const Switches& s) {
    test::TempDir dir;
    dir.write("SONG.RCP", source);
    if (!s.reset) dir.write(s.nameFromSong ? "SONG.CM6" : cm6Name, cm6Format);
    const test::RunResult result = test::runNozaIn(dir.path(), arguments(s), hour);
    const test::G36Expected expected = test::expectedG36Conversion(source, cm6Format, s);
    const auto exists = [&](const char* name) { return std::filesystem::exists(dir.path() / name); };

    // Compared piece by piece between line ends: a title or memo may hold a line end of its own.
    const std::string message = expected.code == 0 ? "" : sjis(messages.at(expected.code));
    if (expected.logKnown) expectSameLines(pieces(result.out), pieces(test::lines(expected.log) + message));
    ASSERT_EQ(result.status, expected.code) << test::messageOf(result) << "\n" << result.err;
    if (expected.code != 0) {
        EXPECT_EQ(test::messageOf(result), sjis(messages.at(expected.code)));
        EXPECT_TRUE(result.err.starts_with("noza: error " + std::to_string(expected.code) + ": ") &&
                    std::count(result.err.begin(), result.err.end(), '\n') == 1)
            << result.err;
        EXPECT_TRUE(dir.read("SONG.RCP") == source) << "the song was changed";
        EXPECT_FALSE(exists("NOZA.RCP")) << "the unfinished work file was left behind";
        EXPECT_FALSE(exists("SONG.OLD"));
        EXPECT_FALSE(exists("NOZA.ADR"));
        return;
    }
    EXPECT_EQ(result.err, "");
    const std::string converted = dir.read(s.keep ? "NOZA.RCP" : "SONG.RCP");
    EXPECT_TRUE(build::walksByItsG36Sizes(converted)) << "the converted song does not walk by its own track sizes";
    expectSameBytes(converted, expected.song, "converted song");
    if (s.keep) {
        EXPECT_TRUE(dir.read("SONG.RCP") == source) << "the song was changed";
        EXPECT_FALSE(exists("SONG.OLD"));
    } else {
        EXPECT_TRUE(dir.read("SONG.OLD") == source) << "SONG.OLD is not the song";
        EXPECT_FALSE(exists("NOZA.RCP"));
    }
    if (s.addressReport && !s.reset) {
        EXPECT_EQ(dir.read("NOZA.ADR"), test::expectedAddressReport());
    } else {
        EXPECT_FALSE(exists("NOZA.ADR"));
    }
}

void convertAndCheck(const G36SongSpec& song, const Switches& s = {}) {
    convertAndCheck(build::buildG36Song(song), song.cm6FileName, s);
}

// ---- the cases -----------------------------------------------------------------------------

TEST(G36Conversion, BothTrackCounts) {
    for (std::uint16_t count : {18, 36}) {
        SCOPED_TRACE(count);
        convertAndCheck(songOf(count));
    }
}

TEST(G36Conversion, TheRealSongsShape) {
    convertAndCheck(build::realShapeG36Song());
    convertAndCheck(build::realShapeG36Song(), {.reset = true});
}

TEST(G36Conversion, EveryOptionSet) {
    G36SongSpec otherName = songOf(36);
    otherName.cm6FileName = "OTHER.CM6";  // with /O the song's own name is looked for instead
    struct Case {
        const char* what;
        G36SongSpec song;
        Switches switches;
    };
    const Case cases[] = {
        {"/A", songOf(36), {.addressReport = true}},
        {"/B", songOf(18), {.noBank = true}},
        {"/C", songOf(36), {.reset = true}},
        {"/G", songOf(18), {.noGs = true}},
        {"/O", otherName, {.nameFromSong = true}},
        {"/R", songOf(18), {.keep = true}},
        {"/V", songOf(36), {.slow = true}},
        {"/B /G", songOf(36), {.noBank = true, .noGs = true}},
        {"/C /V /B", songOf(18), {.noBank = true, .reset = true, .slow = true}},
        {"/A /C writes no report", songOf(18), {.addressReport = true, .reset = true}},
        {"/A /B /G /O /R /V",
         otherName,
         {.addressReport = true, .noBank = true, .noGs = true, .nameFromSong = true, .keep = true, .slow = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        convertAndCheck(c.song, c.switches);
    }
}

TEST(G36Conversion, TemposTimebasesAndSizes) {
    G36SongSpec bigFirst = songOf(18), farTarget = songOf(18), lastMeasure = songOf(18);
    // Track 1 far beyond what a 16-bit size holds: it takes the whole measure all the same.
    bigFirst.tracks[0].storedSize = 200000;
    farTarget.tracks[1].events.push_back(sameMeasure(3, 0xFFFF - 0x30 - 3));  // moved to FFFFh
    lastMeasure.tracks[2].events.push_back(sameMeasure(0xFFFE, 0));           // moved to FFFFh
    struct Case {
        const char* what;
        G36SongSpec song;
    };
    const Case cases[] = {
        {"tempo 1 at timebase 48: 1E01h", with(songOf(18), 1, 48)},
        {"tempo 1 at timebase 5: FFFFh", with(songOf(18), 1, 5)},
        {"tempo 300 at timebase 480", with(songOf(36), 300, 480)},
        {"a stored timebase of 0 counts as 48", with(songOf(18), 90, 0)},
        {"track 1 of 200,000 bytes", bigFirst},
        {"a target moved to FFFFh", farTarget},
        {"a measure moved to FFFFh", lastMeasure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        convertAndCheck(c.song);
    }
}

TEST(G36Conversion, Refusals) {
    const G36SongSpec song = songOf(18);
    const std::string bytes = build::buildG36Song(song);
    const std::size_t lastTrack = build::buildG36Track(song.tracks.back(), 18).size();
    G36SongSpec tempoZero = song, farMeasure = song, farTarget = song, huge = song;
    tempoZero.tempo = 0;
    farMeasure.tracks[1].events.push_back(sameMeasure(0xFFFF, 0));
    farTarget.tracks[1].events.push_back(sameMeasure(1, 0xFFFF - 0x30 - 2));
    huge.tracks[3].storedSize = 0xFFFFFFFF - 17;  // with the 18 bytes of rests: 4 GiB
    huge.tracks[3].fillToSize = false;
    struct Case {
        const char* what;
        std::string song;
        int code;
    };
    const Case cases[] = {
        {"another signature", "COME ON MUSIC RECOMPOSER RCP2.0" + bytes.substr(31), 201},
        {"no zero after the signature", bytes.substr(0, 31) + " " + bytes.substr(32), 201},
        {"cut inside the signature", bytes.substr(0, 20), 205},
        {"cut inside the header", bytes.substr(0, 0xC00), 205},
        {"cut inside a track", bytes.substr(0, bytes.size() - 40 - song.footer.size()), 205},
        {"cut where a counted track should begin", bytes.substr(0, bytes.size() - lastTrack - song.footer.size()), 205},
        {"tempo 0", build::buildG36Song(tempoZero), 207},
        {"a measure number moved past FFFFh", build::buildG36Song(farMeasure), 204},
        {"a target moved past FFFFh", build::buildG36Song(farTarget), 204},
        {"a track that would pass 4 GiB", build::buildG36Song(huge), 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(test::expectedG36Conversion(c.song, cm6Format, {}).code, c.code) << "the case is not what it says";
        convertAndCheck(c.song, song.cm6FileName, {});
    }
}

// A song that holds the set-up measure already, as the conversion writes it with any switches, is
// refused before anything is written; a song whose track 1 merely begins with a tempo change, or
// with a tempo change and an exclusive of its own, is converted.
TEST(G36Conversion, ConvertedSongsAreRefused) {
    const Switches switchSets[] = {{}, {.noBank = true}, {.reset = true}, {.noGs = true}, {.slow = true},
                                   {.noBank = true, .noGs = true, .slow = true}};
    for (const Switches& s : switchSets) {
        const std::string converted = test::expectedG36Conversion(songOf(18), cm6Format, s).song;
        ASSERT_FALSE(converted.empty());
        test::TempDir dir;
        dir.write("SONG.RCP", converted);
        dir.write("SOUND.CM6", cm6Format);
        const test::RunResult result = test::runNozaIn(dir.path(), {"song", "/M"}, hour);
        EXPECT_EQ(result.status, 212) << test::messageOf(result);
        EXPECT_EQ(test::messageOf(result), sjis(messages.at(212)));
        EXPECT_TRUE(dir.read("SONG.RCP") == converted) << "the song was changed";
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "NOZA.RCP"));
    }
    G36SongSpec tempoFirst = songOf(18);
    auto& events = tempoFirst.tracks[0].events;
    events.insert(events.begin(), {{0xE7, 0, 0, 0x41}, {0x98, 0, 0, 0}, {0xF7, 0x41, 0x1610, 0x8312}});
    convertAndCheck(tempoFirst);
}

}  // namespace
}  // namespace noza
