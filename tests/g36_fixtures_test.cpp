// The builder of songs of the later format (RCP3.0, 18 or 36 tracks) and the oracle of their
// conversion, checked against bytes written out by hand from the file format and the rules of
// the conversion. None of it runs the converter.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/expected_g36.h"
#include "tests/support/expected_log.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using build::G36Event;
using build::G36SongSpec;
using build::G36TrackSpec;
using test::hexBytes;
using test::Switches;

const std::string cm6Format = build::buildCm6Image(3);

std::uint32_t le(std::string_view s, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v * 256 + static_cast<std::uint8_t>(s[at + i]);
    return v;
}

G36SongSpec songOf(std::uint16_t count, std::vector<G36TrackSpec> tracks, std::string footer = "") {
    G36SongSpec song;
    song.trackCount = count;
    song.tracks = std::move(tracks);
    song.footer = std::move(footer);
    return song;
}

// ---- the builder -----------------------------------------------------------------------------

TEST(G36Builder, HeaderFieldsStandAtTheirOffsets) {
    G36SongSpec spec = songOf(18, {});
    spec.title = "TITLE";
    spec.memo = "MEMO LINE";
    spec.timebase = 0x01E0;
    spec.tempo = 0x0123;
    spec.beatNumerator = 3;
    spec.beatDenominator = 8;
    spec.key = 0x05;
    spec.playBias = -2;
    spec.gsFileA = "PORTA.GSD";
    spec.gsFileB = "PORTB.GSD";
    spec.cm6FileName = "SOUND.CM6";
    const std::string song = build::buildG36Song(spec);
    struct Field {
        const char* what;
        std::size_t offset;
        std::string bytes;
    };
    const Field fields[] = {
        {"signature", 0x000, std::string("COME ON MUSIC RECOMPOSER RCP3.0") + '\0'},
        {"title, blank-padded to 128", 0x020, "TITLE" + std::string(123, ' ')},
        {"memo, blank-padded to 12 x 30", 0x0A0, "MEMO LINE" + std::string(351, ' ')},
        {"track count", 0x208, hexBytes("12 00")},
        {"timebase", 0x20A, hexBytes("E0 01")},
        {"tempo", 0x20C, hexBytes("23 01")},
        {"beat", 0x20E, hexBytes("03 08")},
        {"key and play bias", 0x210, hexBytes("05 FE")},
        {"GS file of port A", 0x298, "PORTA.GSD" + std::string(7, '\0')},
        {"GS file of port B", 0x2A8, "PORTB.GSD" + std::string(7, '\0')},
        {"CM6 file", 0x2B8, "SOUND.CM6" + std::string(7, '\0')},
    };
    for (const Field& f : fields) EXPECT_EQ(song.substr(f.offset, f.bytes.size()), f.bytes) << f.what;
    // The first track follows the user exclusives, at C98h: its size is that of an empty track.
    EXPECT_EQ(song.substr(0xC98, 4), hexBytes("34 00 00 00"));
    // The stretches that are only copied hold bytes a text-mode copy would damage.
    const std::string copied = song.substr(0x318, 0xC98 - 0x318);
    for (char c : {'\x1A', '\r', '\n'}) EXPECT_NE(copied.find(c), std::string::npos) << int(c);
}

TEST(G36Builder, TracksHaveTheirHeaderAndSixByteEvents) {
    G36TrackSpec track = build::g36Track("BASS LINE", {{0x40, 0x64, 0x01E0, 0x0123}, {0xFD, 0, 0, 0}});
    track.rhythm = 1;
    track.channel = 0x13;
    track.keyShift = 0x0C;
    track.stepShift = 0x02;
    track.mode = 0x01;
    const std::string bytes = build::buildG36Track(track, 5);
    EXPECT_EQ(bytes.size(), 46u + 3 * 6);
    EXPECT_EQ(bytes.substr(0, 10), hexBytes("40 00 00 00 05 01 13 0C 02 01"));
    EXPECT_EQ(bytes.substr(10, 36), "BASS LINE" + std::string(27, ' '));
    EXPECT_EQ(bytes.substr(46), hexBytes("40 64 E0 01 23 01 FD 00 00 00 00 00 FE 00 00 00 00 00"));

    // An empty track: its header and the end-of-track event, 52 bytes; channel by its place.
    const std::string empty = build::buildG36Track({}, 18);
    EXPECT_EQ(empty.size(), 52u);
    EXPECT_EQ(empty.substr(0, 10), hexBytes("34 00 00 00 12 00 01 00 00 00"));
    EXPECT_EQ(empty.substr(46), hexBytes("FE 00 00 00 00 00"));

    // A stored size beyond the events is filled up after the end-of-track event.
    G36TrackSpec longer;
    longer.storedSize = 0x10020;
    const std::string filled = build::buildG36Track(longer, 1);
    EXPECT_EQ(filled.size(), 0x10020u);
    EXPECT_EQ(filled.substr(0, 4), hexBytes("20 00 01 00"));
}

TEST(G36Builder, SongsOfBothCountsHoldEveryTrack) {
    for (std::uint16_t count : {18, 36}) {
        SCOPED_TRACE(count);
        const std::string song =
            build::buildG36Song(songOf(count, {build::g36Track("ONE", build::someG36Notes(2))}, "RCFWxx"));
        EXPECT_EQ(song.size(), 0xC98u + 52 + 3 * 6 + (count - 1) * 52 + 6);
        EXPECT_TRUE(song.ends_with("RCFWxx"));
        EXPECT_TRUE(build::walksByItsG36Sizes(song));
        // The track numbers count from 1.
        std::size_t at = 0xC98;
        for (int t = 1; t <= count; ++t) {
            EXPECT_EQ(static_cast<std::uint8_t>(song[at + 4]), t);
            at += le(song, at, 4);
        }
        EXPECT_EQ(at, song.size() - 6);
    }
}

TEST(G36Builder, TheRealSongsShape) {
    const G36SongSpec spec = build::realShapeG36Song();
    const std::string song = build::buildG36Song(spec);
    EXPECT_EQ(song.size(), 5190u);
    EXPECT_EQ(le(song, 0x208, 2), 36u);
    EXPECT_EQ(le(song, 0x20A, 2), 48u);
    EXPECT_EQ(le(song, 0x20C, 2), 120u);
    EXPECT_EQ(spec.footer.size(), 34u);
    EXPECT_TRUE(song.ends_with(spec.footer));
    EXPECT_TRUE(spec.footer.starts_with("RCFW"));
    EXPECT_TRUE(build::walksByItsG36Sizes(song));
    EXPECT_TRUE(build::walksByItsG36Sizes(song.substr(0, song.size() - 34)));
}

TEST(G36Walker, FindsEverySongThatDoesNotWalkByItsSizes) {
    const std::string good = build::buildG36Song(songOf(18, {build::g36Track("ONE", build::someG36Notes(2))}));
    const std::size_t track2 = 0xC98 + 46 + 4 * 6;
    auto withSize = [&](std::size_t at, std::uint32_t size) {
        std::string s = good;
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        return s;
    };
    std::string noEnd = good;
    noEnd[track2 + 46] = '\x3C';  // track 2's end-of-track event becomes a note
    std::string count36 = good;
    count36[0x208] = 36;
    struct Case {
        const char* what;
        std::string song;
        bool walks;
    };
    const Case cases[] = {
        {"the built song", good, true},
        {"the header alone, cut", good.substr(0, 0xC97), false},
        {"cut inside the last track", good.substr(0, good.size() - 1), false},
        {"a track smaller than its header and end event", withSize(track2, 51), false},
        {"a size past the song's end", withSize(track2, 53), false},
        {"a size far past the song's end", withSize(track2, 0x80000034), false},
        {"a track without its end-of-track event", noEnd, false},
        {"the header counts more tracks than there are", count36, false},
    };
    for (const Case& c : cases) EXPECT_EQ(build::walksByItsG36Sizes(c.song), c.walks) << c.what;
}

// ---- the oracle -----------------------------------------------------------------------------

TEST(G36Oracle, PseudoTempo) {
    // At timebase 48 floor(7,680 / tempo) + 1, at most FFFFh; at a higher timebase the measure's
    // steps are k times as many, the least k that keeps the ratio k x 48 / timebase x that,
    // rounded down, at 32 or more.
    struct PaceCase {
        std::uint16_t tempo, timebase;
        std::uint32_t v, blockStep;
    };
    const PaceCase cases[] = {
        {120, 48, 0x41, 8},      // 7,680 / 120 = 64
        {120, 480, 0x20, 40},    // 65 / 10 = 6.5: five times the steps, 32.5
        {255, 48, 0x1F, 8},      // 30.1
        {255, 480, 0x22, 88},    // 31 / 10: eleven times the steps, 34.1
        {60, 0, 0x81, 8},        // a timebase of 0 counts as 48: 128
        {1, 48, 0x1E01, 8},      // 7,680: wider than a byte
        {1, 5, 0xFFFF, 8},       // 73,728 does not fit
        {1000, 960, 0x20, 640},     // 8 / 20 = 0.4: eighty times the steps, 32
        {65535, 480, 0x20, 2560},   // 1 / 10: 320 times the steps, 32
    };
    for (const PaceCase& c : cases) {
        const test::G36Pace pace = test::expectedG36Pace(c.tempo, c.timebase, {});
        EXPECT_EQ(pace.ratio, c.v) << c.tempo << " at " << c.timebase;
        EXPECT_EQ(pace.blockStep, c.blockStep) << c.tempo << " at " << c.timebase;
    }
}

TEST(G36Oracle, ExclusivesTakeFiveMessageBytesAnEvent) {
    // The end mark F7 is a message byte; a last event it does not fill is filled with F7.
    EXPECT_EQ(test::expectedG36Exclusive(0, hexBytes("41 10 42 12 83 40 00 04 00 84 F7")),
              hexBytes("98 00 00 00 00 00  F7 41 10 42 12 83  F7 40 00 04 00 84  F7 F7 F7 F7 F7 F7"));
    EXPECT_EQ(test::expectedG36Exclusive(0x0A, hexBytes("01 02 03 04 F7")),
              hexBytes("98 00 0A 00 00 00  F7 01 02 03 04 F7"));
    EXPECT_EQ(test::expectedG36Exclusive(8, hexBytes("01 02 03 04 05 F7")),
              hexBytes("98 00 08 00 00 00  F7 01 02 03 04 05  F7 F7 F7 F7 F7 F7"));
}

// Track 1 of a converted song with the default options, event by event from the rules.
TEST(G36Oracle, TrackOneBeginsWithTheSetUpMeasure) {
    const G36SongSpec spec = songOf(18, {build::g36Track("FIRST", build::someG36Notes(1))});
    const test::G36Expected out = test::expectedG36Conversion(spec, cm6Format, {});
    ASSERT_EQ(out.code, 0);
    const std::string track1 = out.song.substr(0xC98);
    // 46 + 3 events of its own, and the measure: 29,250 bytes. That is 1 + 7 + 4 + 1 + 4,859 +
    // 3 events: the pseudo tempo, the GS text (26 message bytes), master volume (11), the LA
    // bank, the 98 CM6 blocks (1 + ceil((L + 10) / 5) events each for L data bytes, 4,859 in
    // all), the pad note, the normal tempo and the measure end.
    EXPECT_EQ(track1.substr(0, 10), hexBytes("82 72 00 00 01 00 00 00 00 00"));  // 64 + 29,250 = 7282h
    EXPECT_EQ(track1.substr(10, 36), "FIRST" + std::string(31, ' '));
    const std::string opening = hexBytes(
        "E7 00 00 00 41 00 "  // pseudo tempo 41h in the gate field
        "98 00 00 00 00 00  F7 41 10 45 12 83  F7 10 00 00 20 20  F7 2D 2D 2D 20 4E  F7 4F 5A 41 20 2D "
        "F7 2D 2D 20 20 84  F7 F7 F7 F7 F7 F7 "                                        // "  --- NOZA ---  " at 10 00 00
        "98 00 00 00 00 00  F7 41 10 42 12 83  F7 40 00 04 00 84  F7 F7 F7 F7 F7 F7 "  // master volume 0
        "E2 7F 00 00 00 00 "                                                           // bank 127
        "98 00 08 00 00 00  F7 41 10 16 12 83  F7 10 00 00");  // the System area, 17h bytes from 80h
    ASSERT_EQ(track1.substr(46, opening.size()), opening);
    const std::size_t data = 46 + opening.size();
    EXPECT_EQ(track1.substr(data, 2), cm6Format.substr(0x80, 2));
    // 23 data bytes: 2 in that event, 4 events of 5, the last data byte with 84 F7 and two fillers.
    EXPECT_EQ(track1.substr(data + 2 + 4 * 6, 6), "\xF7" + cm6Format.substr(0x80 + 22, 1) + hexBytes("84 F7 F7 F7"));
    EXPECT_EQ(track1.substr(data + 2 + 5 * 6, 6), hexBytes("98 00 08 00 00 00"));  // the next block
    const std::string closing = hexBytes(
        "3C 40 10 00 00 00  E7 00 00 00 40 00  FD 00 00 00 00 00 "   // pad note, tempo 40h, measure end
        "3C 64 30 00 28 00  FD 00 00 00 00 00  FE 00 00 00 00 00");  // the track's own events
    EXPECT_EQ(track1.substr(46 + 29250 - 18, closing.size()), closing);
    EXPECT_EQ(track1.substr(46 + 29250 + 18, 4), hexBytes("34 00 00 00"));  // track 2, empty, as it was
}

TEST(G36Oracle, MeasureAndRestsForEveryOptionSet) {
    struct Case {
        const char* what;
        Switches switches;
        std::uint32_t track1Bytes;  // put in front of track 1's events
        std::string rests;          // in front of every other track that holds events
    };
    // 29,250 as above; /G takes 66 bytes (11 events), /B 6, /C the 29,154 of the blocks and
    // adds the reset's 24 (4 events); /V changes steps only. 800 steps = 320h, 1,000 = 3E8h,
    // 16 = 10h, 20 = 14h.
    const Case cases[] = {
        {"none", {}, 29250, hexBytes("E2 7F 00 00 00 00  3C 40 20 03 00 00  FD 00 00 00 00 00")},
        {"/V", {.slow = true}, 29250, hexBytes("E2 7F 00 00 00 00  3C 40 E8 03 00 00  FD 00 00 00 00 00")},
        {"/B", {.noBank = true}, 29244, hexBytes("3C 40 20 03 00 00  FD 00 00 00 00 00")},
        {"/G", {.noGs = true}, 29184, hexBytes("E2 7F 00 00 00 00  3C 40 20 03 00 00  FD 00 00 00 00 00")},
        {"/C", {.reset = true}, 120, hexBytes("E2 7F 00 00 00 00  3C 40 10 00 00 00  FD 00 00 00 00 00")},
        {"/C /V /B /G",
         {.noBank = true, .reset = true, .noGs = true, .slow = true},
         48,
         hexBytes("3C 40 14 00 00 00  FD 00 00 00 00 00")},
        {"/A /O /R change no byte",
         {.addressReport = true, .nameFromSong = true, .keep = true},
         29250,
         hexBytes("E2 7F 00 00 00 00  3C 40 20 03 00 00  FD 00 00 00 00 00")},
    };
    const G36SongSpec spec =
        songOf(36, {build::g36Track("ONE", build::someG36Notes(1)), build::g36Track("TWO", build::someG36Notes(2))});
    const std::string source = build::buildG36Song(spec);
    const std::size_t track2 = 0xC98 + 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::G36Expected out = test::expectedG36Conversion(source, cm6Format, c.switches);
        ASSERT_EQ(out.code, 0);
        EXPECT_EQ(out.song.size(), source.size() + c.track1Bytes + c.rests.size());
        EXPECT_EQ(le(out.song, 0xC98, 4), 64 + c.track1Bytes);
        const std::size_t converted2 = track2 + c.track1Bytes;
        EXPECT_EQ(le(out.song, converted2, 4), 70 + c.rests.size());
        EXPECT_EQ(out.song.substr(converted2 + 46, c.rests.size()), c.rests);
        EXPECT_EQ(out.song.substr(converted2 + 46 + c.rests.size()), source.substr(track2 + 46));
        EXPECT_TRUE(build::walksByItsG36Sizes(out.song));
    }
}

TEST(G36Oracle, TheHeaderLosesItsCm6NameAndNothingElse) {
    G36SongSpec spec = build::realShapeG36Song();
    spec.gsFileA = "A.GSD";
    const std::string source = build::buildG36Song(spec);
    const test::G36Expected out = test::expectedG36Conversion(source, cm6Format, {});
    ASSERT_EQ(out.code, 0);
    EXPECT_EQ(out.song.substr(0, 0x2B8), source.substr(0, 0x2B8));
    EXPECT_EQ(out.song.substr(0x2B8, 16), std::string(16, '\0'));
    EXPECT_EQ(out.song.substr(0x2C8, 0xC98 - 0x2C8), source.substr(0x2C8, 0xC98 - 0x2C8));
    EXPECT_TRUE(out.song.ends_with(spec.footer));
    // Three tracks hold events: track 1 takes the measure, tracks 2 and 10 the rests.
    EXPECT_EQ(out.song.size(), 5190u + 29250 + 2 * 18);
}

// Track 2 holds a note (its event 0, at byte 46 = 2Eh), a measure end, and at byte 58 a
// same-measure event that repeats measure 1 from that note: gate (46 - 2Eh) / 6 + 30h = 30h.
// 18 bytes of rests come in front of the note: it stands at byte 64, so the gate becomes
// (64 - 46) / 6 + 30h = 33h, and the measure 2. In track 1 the 29,250 bytes of the measure move
// a target 4,875 = 130Bh events on.
TEST(G36Oracle, SameMeasureEventsMoveWithTheirTarget) {
    const G36SongSpec spec =
        songOf(18, {build::g36Track("ONE", {{0x3C, 100, 48, 40}, {0xFD, 0, 0, 0}, {0xFC, 7, 0x0001, 0x0031}}),
                    build::g36Track("TWO", {{0x3C, 100, 48, 40}, {0xFD, 0, 0, 0}, {0xFC, 9, 0x0001, 0x0030}})});
    const test::G36Expected out = test::expectedG36Conversion(spec, cm6Format, {});
    ASSERT_EQ(out.code, 0);
    const std::size_t track1 = 0xC98, track2 = track1 + 46 + 29250 + 4 * 6;
    EXPECT_EQ(out.song.substr(track1 + 46 + 29250 + 12, 6), hexBytes("FC 07 02 00 3C 13"));
    EXPECT_EQ(out.song.substr(track2 + 46, 18), test::expectedG36Rests(120, 48, {}));
    EXPECT_EQ(out.song.substr(track2 + 46 + 18 + 12, 6), hexBytes("FC 09 02 00 33 00"));
    // The target is the note, 18 bytes on.
    EXPECT_EQ(out.song.substr(track2 + 46 + (0x33 - 0x30) * 6, 2), hexBytes("3C 64"));
}

TEST(G36Oracle, Refusals) {
    const G36SongSpec spec =
        songOf(18, {build::g36Track("ONE", build::someG36Notes(2)), build::g36Track("TWO", build::someG36Notes(1))});
    const std::string song = build::buildG36Song(spec);
    const std::size_t track2 = 0xC98 + 46 + 4 * 6;
    auto changed = [&](std::size_t at, const std::string& bytes) {
        std::string s = song;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    G36SongSpec tempoZero = spec, farMeasure = spec, farTarget = spec, huge = spec, hugeFirst = spec, shortTrack = spec;
    tempoZero.tempo = 0;
    farMeasure.tracks[1].events.push_back({0xFC, 0, 0xFFFF, 0x30});
    farTarget.tracks[1].events.push_back({0xFC, 0, 1, 0xFFFD});  // + 3 events of rests
    huge.tracks[1].storedSize = 0xFFFFFFFF - 17;                 // + 18 bytes of rests
    huge.tracks[1].fillToSize = false;
    hugeFirst.tracks[0].storedSize = 0xFFFFFFFF - 29249;
    hugeFirst.tracks[0].fillToSize = false;
    shortTrack.tracks[1].storedSize = 46 + 6;  // its events run past its size
    struct Case {
        const char* what;
        std::string song;
        int code;
    };
    const Case cases[] = {
        {"another signature", "COME ON MUSIC RECOMPOSER RCP2.0" + song.substr(31), 201},
        {"no zero after the signature", changed(31, " "), 201},
        {"an older signature's misspelling", "RCM-PC98V2.0(C)COME ON MUSIX" + song.substr(28), 201},
        {"an empty file", "", 205},
        {"cut inside the signature", song.substr(0, 20), 205},
        {"cut inside an older signature", std::string("RCM-PC98"), 205},
        {"cut inside the header", song.substr(0, 0xC97), 205},
        {"cut inside track 1's size", song.substr(0, 0xC98 + 3), 205},
        {"cut inside track 1's header", song.substr(0, 0xC98 + 45), 205},
        {"cut inside track 1's events", song.substr(0, track2 - 1), 205},
        {"cut where a counted track should begin", song.substr(0, song.size() - 52), 205},
        {"a track whose events run past its size", build::buildG36Song(shortTrack), 205},
        {"a track smaller than its header", changed(track2, hexBytes("20 00 00 00")), 205},
        {"tempo 0", build::buildG36Song(tempoZero), 207},
        {"tempo 0 in a song cut inside track 1's header", build::buildG36Song(tempoZero).substr(0, 0xC98 + 40), 205},
        {"a measure number moved past FFFFh", build::buildG36Song(farMeasure), 204},
        {"a target moved past FFFFh", build::buildG36Song(farTarget), 204},
        {"a later track passing 4 GiB", build::buildG36Song(huge), 204},
        {"track 1 passing 4 GiB", build::buildG36Song(hugeFirst), 204},
    };
    for (const Case& c : cases) EXPECT_EQ(test::expectedG36Conversion(c.song, cm6Format, {}).code, c.code) << c.what;

    // One byte less and they convert.
    G36SongSpec nearMeasure = spec, nearTarget = spec;
    nearMeasure.tracks[1].events.push_back({0xFC, 0, 0xFFFE, 0x30});
    nearTarget.tracks[1].events.push_back({0xFC, 0, 1, 0xFFFC});
    for (const G36SongSpec& s : {nearMeasure, nearTarget})
        EXPECT_EQ(test::expectedG36Conversion(s, cm6Format, {}).code, 0);
    EXPECT_EQ(test::expectedG36Conversion(build::buildG36Song(spec), cm6Format, {}).code, 0);
}

// The lines where the later format shows wider values: the 128-byte title, the 16-bit tempo and
// pseudo tempo, track sizes past FFFFh, same-measure fields as their events store them.
TEST(G36Oracle, LogLinesShowTheWiderFields) {
    G36SongSpec spec = songOf(36, {build::g36Track("ONE", {{0x3C, 100, 48, 40}, {0xFD, 0, 0, 0}, {0xFC, 0, 1, 0x31}}),
                                   build::g36Track("TWO", build::someG36Notes(1))});
    spec.tempo = 0x12C;
    spec.timebase = 1;  // (7,680 / 300 + 1) x 48 = 26 x 48: 4E0h
    spec.title = "A TITLE OF 128 BYTES";
    spec.tracks[1].storedSize = 0x10020;
    const test::G36Expected out = test::expectedG36Conversion(spec, cm6Format, {});
    ASSERT_EQ(out.code, 0);
    ASSERT_TRUE(out.logKnown);
    using test::sjis;
    for (const std::vector<std::string>& stretch : std::vector<std::vector<std::string>>{
             {"TITLE;A TITLE OF 128 BYTES" + std::string(108, ' ')},
             {sjis("＞ＴＥＭＰＯの取得処理開始"), "TEMPO;12Ch"},
             {sjis("＞トラック数の取得処理開始"), "TOTAL_TRACK;24h"},
             {"TRACK;1", sjis("＞トラックのデータサイズ取得編集書き込み処理開始"), "DATA_SIZE;0046h",
              "DATA_SIZE;7288h"},
             {sjis("＞擬似ＴＥＭＰＯ値の挿入処理開始"), "WRITE_TEMPO;4E0h", "TEMPO;78h"},
             {sjis("＞正常ＴＥＭＰＯ値の挿入処理開始"), "WRITE_TEMPO;40h", "TEMPO;12Ch"},
             {"NUMBER;0001h", "OFFSET_ADDRESS;0031h", "NUMBER;0002h", "OFFSET_ADDRESS;133Ch"},
             {"TRACK; 2 ", sjis("＞トラックのデータサイズ取得編集書き込み処理開始"), "DATA_SIZE;10020h",
              sjis("＞トラックデータサイズチェック処理開始"), sjis("＞処理終了"), "DATA_SIZE;10032h"},
             {"TRACK; 3 ", sjis("＞トラックのデータサイズ取得編集書き込み処理開始"), "DATA_SIZE;0034h",
              sjis("＞トラックデータサイズチェック処理開始"), sjis("＞処理終了"), "DATA_SIZE;0034h"},
         })
        EXPECT_TRUE(std::search(out.log.begin(), out.log.end(), stretch.begin(), stretch.end()) != out.log.end())
            << "not in the log: " << stretch.front();
    EXPECT_EQ(out.log.back(), sjis("＞正常終了しました．．．"));
    EXPECT_EQ(std::count(out.log.begin(), out.log.end(), "TRACK; 36 "), 1);
}

TEST(G36Oracle, ARefusedRunsLogEndsWhereTheFaultIsFound) {
    using test::sjis;
    const std::string song = build::buildG36Song(songOf(18, {}));
    G36SongSpec tempoZero = songOf(18, {});
    tempoZero.tempo = 0;
    struct Case {
        const char* what;
        std::string song;
        int code;
        std::string lastLine;  // empty: not predicted
    };
    const Case cases[] = {
        {"another signature", "X" + song.substr(1), 201, sjis("＞ＲＣＰファイルのヘッダチェック処理開始")},
        {"cut before the CM6 name ends", song.substr(0, 0x2C0), 205, sjis("＞ＣＭ６ファイル名の解析処理．．．")},
        {"cut inside the header after it", song.substr(0, 0x300), 205, ""},
        {"cut inside track 1's memo", song.substr(0, 0xC98 + 20), 205, sjis("＞トラックメモの取得処理開始")},
        {"tempo 0", build::buildG36Song(tempoZero), 207, sjis("＞擬似ＴＥＭＰＯ値の挿入処理開始")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::G36Expected out = test::expectedG36Conversion(c.song, cm6Format, {});
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.logKnown, !c.lastLine.empty());
        if (out.logKnown) {
            ASSERT_FALSE(out.log.empty());
            EXPECT_EQ(out.log.back(), c.lastLine);
        }
    }
}

}  // namespace
}  // namespace noza
