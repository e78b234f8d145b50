// Whole conversions in log mode: the built program run on generated songs in a temporary
// directory, its log compared line by line and its files byte by byte with what the songs and
// the switches call for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/console.h"
#include "tests/support/documented_areas.h"
#include "tests/support/expected_log.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using test::hexBytes;
using test::RunSpec;
using test::expectSameBytes;
using test::expectSameLines;
using test::hexAround;
using test::pieces;
using test::readable;
using test::sjis;
using test::Switches;

constexpr int hour = 15;  // the afternoon greeting, as the expected logs have it
const std::string cm6Format = build::buildCm6Image(5);
const std::string olderSong = "an older song kept under the old name";

const std::map<int, std::string> messages = {
    {58, "もうファイルがあるから、ノザちゃん触れないよぉ。"},
    {204, "データが大きすぎて、ノザちゃんのトラックに入りきらないよぉ、ごめんねお兄ちゃん。"},
    {205, "ＲＣＰファイルがとちゅうで終わってるの、ノザちゃんびっくりしちゃったよぉ。"},
    {207, "てんぽが０だと、ノザちゃんどうしたらいいのかわかんなぁい。"},
};

// ---- songs ---------------------------------------------------------------------------------

RcpEvent sameMeasure(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) { return {0xFC, b1, b2, b3}; }

std::vector<RcpEvent> notesAnd(std::vector<RcpEvent> more, int notes = 3) {
    std::vector<RcpEvent> events = build::someNotes(notes);
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

build::TrackSpec track(std::string memo, std::vector<RcpEvent> events) { return {memo, events, {}, true}; }
build::TrackSpec emptyTrack(std::string memo = "") { return {memo, {}, {}, true}; }  // size 48
build::TrackSpec sized(build::TrackSpec t, std::uint16_t storedSize) {
    t.storedSize = storedSize;
    return t;
}

build::SongSpec songOf(std::vector<build::TrackSpec> tracks, std::string trailer = "") {
    build::SongSpec song;
    song.tracks = std::move(tracks);
    song.trailer = std::move(trailer);
    return song;
}

build::TrackSpec firstTrack() { return track("FIRST", notesAnd({sameMeasure(0x05, 0x2C, 0x00)})); }

// Eighteen tracks, four of them empty; same-measure events in tracks 1 to 3, and note events
// whose step or gate byte looks like an end-of-track or same-measure code.
build::SongSpec eighteenTracks() {
    std::vector<build::TrackSpec> tracks{
        firstTrack(),
        track(sjis("ベースのとらっく"), notesAnd({sameMeasure(0x0A, 0x30, 0x01), RcpEvent{0x3C, 0xFE, 0x10, 0x40},
                                                    RcpEvent{0x3C, 0x20, 0xFC, 0x40}, sameMeasure(0xFF, 0x01, 0x02)})),
        track("DRUMS", notesAnd({sameMeasure(0x10, 0x58, 0x02)}, 5)),
    };
    for (int n = 4; n <= 18; ++n) {
        const std::string memo = "TRACK " + std::to_string(n);
        if (n == 5 || n == 9 || n == 10 || n == 18)
            tracks.push_back(emptyTrack(n == 5 ? memo : ""));
        else
            tracks.push_back(track(memo, build::someNotes(n % 4 + 1, static_cast<std::uint8_t>(0x30 + n))));
    }
    build::SongSpec song = songOf(tracks, "\x1A\r\nAFTER THE LAST TRACK");
    song.title = sjis("てすとの曲 ") + "\x1A\r\n" + "SONG";
    return song;
}

build::SongSpec thirtySixTracks() {
    std::vector<build::TrackSpec> tracks{firstTrack()};
    for (int n = 2; n <= 36; ++n)
        tracks.push_back(n % 7 == 0 ? emptyTrack() : track("T" + std::to_string(n), notesAnd({sameMeasure(0x01, 0x2C, 0x00)}, 1)));
    return songOf(tracks, "END");
}

build::SongSpec withTempo(build::SongSpec song, std::uint8_t tempo) {
    song.tempo = tempo;
    return song;
}

// Four tracks of about 50 KB with a same-measure repeat every thirteenth event, so that the
// program's 64 KB read-ahead ends in the middle of events and of repeats.
build::SongSpec longerThanTheReadAhead() {
    std::vector<build::TrackSpec> tracks{firstTrack()};
    for (int t = 2; t <= 5; ++t) {
        std::vector<RcpEvent> events;
        for (int i = 0; i < 12500; ++i)
            events.push_back(i % 13 == 12 ? sameMeasure(0x01, 0x2C, 0x00)
                                          : RcpEvent{static_cast<std::uint8_t>(0x30 + i % 29), 12, 10, 90});
        tracks.push_back(track("LONG " + std::to_string(t), events));
    }
    return songOf(tracks, "TAIL");
}

build::SongSpec withTimebase(build::SongSpec song, std::uint16_t timebase) {
    song.timebase = timebase;
    return song;
}

// Track 1 of `size` bytes (48 + 4 per event): notes, a same-measure repeat, a measure end, and
// a header that sends on channel 6 with the key shifted, muted.
build::TrackSpec longFirstTrack(std::uint32_t size) {
    std::vector<RcpEvent> events;
    for (std::uint32_t i = 0; i + 1 < (size - 48) / 4; ++i)
        events.push_back(i == 2 ? sameMeasure(0x05, 0x2C, 0x00)
                                : RcpEvent{static_cast<std::uint8_t>(0x30 + i % 29), 12, 10, 90});
    events.push_back({0xFD, 0, 0, 0});
    build::TrackSpec t = track("LONG FIRST", events);
    t.headBytes = hexBytes("01 00 05 0C 00 01");
    return t;
}

// The shape of a real GS song that the set-up does not fit: eighteen tracks, track 1 of 19,444
// bytes, the last two tracks empty, the very last with a header of its own.
build::SongSpec firstTrackTooLong() {
    std::vector<build::TrackSpec> tracks{longFirstTrack(19444)};
    for (int n = 2; n <= 16; ++n)
        tracks.push_back(track("PART " + std::to_string(n), notesAnd({sameMeasure(0x01, 0x2C, 0x00)}, n % 3 + 1)));
    tracks.push_back(emptyTrack("SPARE"));
    build::TrackSpec last = emptyTrack();
    last.headBytes = hexBytes("12 00 0F 00 00 00");
    tracks.push_back(last);
    return songOf(tracks, "AFTER");
}

// ---- comparing -----------------------------------------------------------------------------

std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }
std::uint32_t hexNumber(std::string_view text) { return static_cast<std::uint32_t>(std::stoul(std::string(text), nullptr, 16)); }

// Reads the exclusive messages back out of the events that carry them: a start event, then
// continuation events of two message bytes each, up to the end mark F7. Stops at the first
// event that does not fit and says where.
struct Message {
    std::uint8_t step = 0;
    std::string bytes;
};
std::vector<Message> decodeMessages(std::string_view events) {
    std::vector<Message> messages;
    auto fault = [&](std::size_t at, const char* what) {
        ADD_FAILURE() << what << " at byte " << at << " of the blocks: " << hexAround(std::string(events), at);
        return messages;
    };
    std::size_t at = 0;
    while (at < events.size()) {
        if (at + 4 > events.size() || byteAt(events, at) != 0x98 || byteAt(events, at + 2) != 0 ||
            byteAt(events, at + 3) != 0)
            return fault(at, "no exclusive start");
        Message m{byteAt(events, at + 1), ""};
        for (bool ended = false; !ended;) {
            at += 4;
            if (at + 4 > events.size() || byteAt(events, at) != 0xF7 || byteAt(events, at + 1) != 0)
                return fault(at, "no continuation");
            const std::uint8_t first = byteAt(events, at + 2), second = byteAt(events, at + 3);
            m.bytes += static_cast<char>(first);
            if (first == 0xF7) {
                if (second != 0xF7) return fault(at, "half-used last event not filled with F7");
                ended = true;
            } else {
                m.bytes += static_cast<char>(second);
                ended = second == 0xF7;
            }
        }
        at += 4;
        messages.push_back(m);
    }
    return messages;
}

// Every addressed row of the area table, in order, must have become one data-set message to
// the row's address, holding the CM6 bytes at the row's file address.
void expectCm6Blocks(std::string_view blocks, std::uint8_t exclusiveStep) {
    const std::vector<Message> messages = decodeMessages(blocks);
    std::size_t next = 0;
    for (const test::DocumentedArea& row : test::documentedAreas) {
        const std::uint32_t length = hexNumber(row.length);
        if (length == 0) break;
        if (std::string_view(row.high) == "--") continue;
        const std::string where = "block for the area at " + std::string(row.fileAddress) + " (" + std::string(row.memo) + ")";
        if (next == messages.size()) {
            ADD_FAILURE() << "no " << where;
            return;
        }
        const Message& m = messages[next++];
        const std::string address{static_cast<char>(hexNumber(row.high)), static_cast<char>(hexNumber(row.middle)),
                                  static_cast<char>(hexNumber(row.low))};
        const std::string wanted =
            hexBytes("41 10 16 12 83") + address + cm6Format.substr(hexNumber(row.fileAddress), length) + hexBytes("84 F7");
        if (m.step != exclusiveStep || m.bytes != wanted) {
            ADD_FAILURE() << where << ": step " << int(m.step) << ", expected " << int(exclusiveStep) << "; message "
                          << hexAround(m.bytes, 0) << "...; expected " << hexAround(wanted, 0) << "..."
                          << (m.bytes.substr(0, 8) == wanted.substr(0, 8) ? " (its data bytes differ)" : "");
            return;
        }
    }
    EXPECT_EQ(next, messages.size()) << "more blocks than addressed rows";
}

void expectConvertedSong(const std::string& actual, const RunSpec& run) {
    EXPECT_TRUE(build::walksByItsSizes(actual)) << "the converted song does not walk by its own track sizes";
    const test::ExpectedSong expected = test::expectedSong(run);
    const std::size_t size = expected.beforeBlocks.size() + expected.blockBytes + expected.afterBlocks.size();
    if (actual.size() != size) {
        ADD_FAILURE() << "converted song holds " << actual.size() << " bytes, expected " << size;
        return;
    }
    expectSameBytes(actual.substr(0, expected.beforeBlocks.size()), expected.beforeBlocks, "song up to the CM6 blocks");
    expectSameBytes(actual.substr(size - expected.afterBlocks.size()), expected.afterBlocks, "song after the CM6 blocks");
    if (!run.switches.reset)
        expectCm6Blocks(std::string_view(actual).substr(expected.beforeBlocks.size(), expected.blockBytes),
                        static_cast<std::uint8_t>(expected.blockStep));
}

std::vector<std::string> arguments(const Switches& s) {
    std::vector<std::string> args{"song", "/M"};
    const std::pair<bool, const char*> flags[] = {{s.addressReport, "/A"}, {s.noBank, "/B"}, {s.reset, "/C"},
                                                  {s.noGs, "/G"},          {s.nameFromSong, "/O"}, {s.keep, "/R"},
                                                  {s.slow, "/V"}};
    for (auto [on, flag] : flags)
        if (on) args.push_back(flag);
    return args;
}

struct RunOutcome {
    test::TempDir dir;
    std::string source;
    test::RunResult result;
    bool exists(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }
};

// Runs the program on the song and checks everything a log-mode run shows and leaves behind.
void convertAndCheck(const RunSpec& spec, RunOutcome& run) {
    run.source = test::sourceBytes(spec);
    run.dir.write("SONG.RCP", run.source);
    if (!spec.switches.reset) run.dir.write(spec.switches.nameFromSong ? "SONG.CM6" : spec.song.cm6FileName, cm6Format);
    if (spec.oldNameTaken) run.dir.write("SONG.OLD", olderSong);
    run.result = test::runNozaIn(run.dir.path(), arguments(spec.switches), hour);

    const test::ExpectedRun expected = test::expectedRun(spec);
    // Compared piece by piece between line ends: a title or memo may hold a line end of its own.
    const std::string message = expected.code == 0 ? "" : sjis(messages.at(expected.code));
    expectSameLines(pieces(run.result.out), pieces(test::lines(expected.log) + message));
    EXPECT_EQ(run.result.status, expected.code);
    // A refusal of a log that goes to a pipe is told in one plain line on standard error too.
    if (expected.code == 0) {
        EXPECT_EQ(run.result.err, "");
    } else {
        EXPECT_TRUE(run.result.err.starts_with("noza: error " + std::to_string(expected.code) + ": ") &&
                    std::count(run.result.err.begin(), run.result.err.end(), '\n') == 1)
            << run.result.err;
    }

    const bool converted = expected.code == 0;
    const bool renamed = expected.code == 0 && !spec.switches.keep;
    if (converted) expectConvertedSong(run.dir.read(renamed ? "SONG.RCP" : "NOZA.RCP"), spec);
    if (renamed) {
        EXPECT_TRUE(run.dir.read("SONG.OLD") == run.source) << "SONG.OLD is not the source";
        EXPECT_FALSE(run.exists("NOZA.RCP"));
    } else {
        EXPECT_TRUE(run.dir.read("SONG.RCP") == run.source) << "the source was changed";
        if (spec.oldNameTaken) {
            EXPECT_EQ(run.dir.read("SONG.OLD"), olderSong);
        } else {
            EXPECT_FALSE(run.exists("SONG.OLD"));
        }
    }
    if (!converted) {
        EXPECT_FALSE(run.exists("NOZA.RCP")) << "the unfinished WorkFile was left behind";
    }
    if (spec.switches.addressReport && !spec.switches.reset) {
        EXPECT_EQ(run.dir.read("NOZA.ADR"), test::expectedAddressReport());
    } else {
        EXPECT_FALSE(run.exists("NOZA.ADR"));
    }
}

RunSpec on(build::SongSpec song, Switches switches = {}) {
    RunSpec run;
    run.song = std::move(song);
    run.switches = switches;
    return run;
}

struct Case {
    const char* what;
    RunSpec run;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOutcome run;
        convertAndCheck(c.run, run);
    }
}

// ---- the cases -----------------------------------------------------------------------------

TEST(ConversionEndToEnd, SongsAndSwitches) {
    build::SongSpec zeroCount = eighteenTracks();
    zeroCount.trackCountByte = 0;
    build::SongSpec countedShort = songOf({firstTrack(), firstTrack(), firstTrack()}, "MORE");
    countedShort.trackCountByte = 2;  // the third track is only bytes after the song's end
    build::SongSpec otherName = eighteenTracks();
    otherName.cm6FileName = "OTHER.CM6";  // with /O the song's own name is looked for instead
    runCases({
        {"one track", on(songOf({firstTrack()}))},
        {"one empty track", on(songOf({emptyTrack("NOTHING HERE")}))},
        {"eighteen tracks", on(eighteenTracks())},
        {"a song longer than the read-ahead", on(longerThanTheReadAhead())},
        {"thirty-six tracks, /V", on(thirtySixTracks(), {.slow = true})},
        {"track count 0 stands for 18, /B", on(zeroCount, {.noBank = true})},
        {"/G", on(eighteenTracks(), {.noGs = true})},
        {"/B /G", on(eighteenTracks(), {.noBank = true, .noGs = true})},
        {"/C", on(eighteenTracks(), {.reset = true})},
        {"/C /V /B", on(eighteenTracks(), {.noBank = true, .reset = true, .slow = true})},
        {"/A", on(eighteenTracks(), {.addressReport = true})},
        {"/A /C writes no report", on(songOf({firstTrack(), firstTrack()}), {.addressReport = true, .reset = true})},
        {"a track after the counted ones stays as it is", on(countedShort)},
        {"/R", on(eighteenTracks(), {.keep = true})},
        {"/O", on(otherName, {.nameFromSong = true})},
        {"/C /O derives the name and opens nothing", on(otherName, {.reset = true, .nameFromSong = true})},
    });
}

TEST(ConversionEndToEnd, TempoAndSizeLimitsThatStillConvert) {
    build::SongSpec song = songOf({firstTrack(), track("SECOND", build::someNotes(2))});
    build::SongSpec bigFirst = song, bigLater = song, farOffset = song, lastMeasure = song;
    bigFirst.tracks[0] = sized(bigFirst.tracks[0], 18159);  // FFFFh with the whole CM6 file
    bigLater.tracks[1] = sized(bigLater.tracks[1], 65511);  // FFFFh with the rests
    farOffset.tracks[0] = track("FAR", notesAnd({sameMeasure(0x05, 0xEC, 0x46)}));   // moved to FFFCh
    lastMeasure.tracks[1] = track("LAST", notesAnd({sameMeasure(0xFE, 0x07, 0x00)}));  // 1022 becomes 1023
    runCases({
        {"tempo 1 uses FFh", on(withTempo(song, 1))},
        {"tempo 30 uses FFh", on(withTempo(song, 30))},
        {"tempo 31", on(withTempo(song, 31))},
        {"tempo 255", on(withTempo(song, 255))},
        {"timebase 480", on(withTimebase(song, 480))},
        {"timebase 96 at tempo 15 uses FFh", on(withTimebase(withTempo(song, 15), 96))},
        {"a stored timebase of 0 counts as 48", on(withTimebase(song, 0))},
        {"track 1 of 18,159 bytes", on(bigFirst)},
        {"a later track that reaches 65,535 bytes", on(bigLater)},
        {"an offset moved to FFFCh", on(farOffset)},
        {"measure 1022 moved to 1023", on(lastMeasure)},
    });
}

// Track 1 keeps the tempo events around rests; the last empty track carries the exclusives.
TEST(ConversionEndToEnd, SongsWhoseTrackOneCannotHoldTheSetUp) {
    build::SongSpec thirtySix = thirtySixTracks();  // empty tracks 7, 14, 21, 28 and 35
    thirtySix.tracks[0] = longFirstTrack(30000);
    build::SongSpec resetOnly = songOf({longFirstTrack(65452), emptyTrack(), track("THREE", build::someNotes(2))});
    build::SongSpec fullAgain = songOf({sized(firstTrack(), 65503), emptyTrack()});  // FFFFh with the tempo measure
    runCases({
        {"eighteen tracks, track 1 of 19,444 bytes", on(firstTrackTooLong())},
        {"/V", on(firstTrackTooLong(), {.slow = true})},
        {"/B /G", on(firstTrackTooLong(), {.noBank = true, .noGs = true})},
        {"/A", on(firstTrackTooLong(), {.addressReport = true})},
        {"/R", on(firstTrackTooLong(), {.keep = true})},
        {"thirty-six tracks, the last empty one is track 35", on(thirtySix)},
        {"/C with track 1 of 65,452 bytes", on(resetOnly, {.reset = true})},
        {"track 1 reaches FFFFh with the tempo measure", on(fullAgain)},
    });
}

TEST(ConversionEndToEnd, Refusals) {
    build::SongSpec song = songOf({firstTrack(), track("SECOND", build::someNotes(2)), track("THIRD", build::someNotes(1))});
    build::SongSpec bigFirst = song, bigLater = song, lastMeasure = song, farOffset = song, cutTrack = song;
    bigFirst.tracks[0] = sized(bigFirst.tracks[0], 18160);
    bigLater.tracks[2] = sized(bigLater.tracks[2], 65512);
    lastMeasure.tracks[1] = track("LAST", notesAnd({sameMeasure(0xFF, 0x03, 0x00)}));
    farOffset.tracks[0] = track("FAR", notesAnd({sameMeasure(0x05, 0xF0, 0x46)}));  // 46F0h + B910h = 10000h
    cutTrack.tracks[2].withEndEvent = false;
    build::SongSpec emptyUncounted = songOf({longFirstTrack(19444), firstTrack(), emptyTrack()});
    emptyUncounted.trackCountByte = 2;
    build::SongSpec sizeOnly = songOf({longFirstTrack(19444), sized(track("ONLY ITS SIZE", build::someNotes(1)), 48)});
    build::SongSpec beyondAgain = songOf({sized(firstTrack(), 65504), emptyTrack()});
    // A size field smaller than the track's events: the events past it would be read as the
    // next track. One of size 48 is no empty track either, so it never carries the set-up.
    build::SongSpec notQuiteEmpty = firstTrackTooLong(), sizeShort = song;
    notQuiteEmpty.tracks[17] = sized(track("ONLY ITS SIZE SAYS EMPTY", build::someNotes(1)), 48);
    sizeShort.tracks[1] = sized(sizeShort.tracks[1], 56);
    // Cut short inside a track 1 too long for the set-up: the song ends early, it is not too big.
    build::SongSpec cutLongFirst = songOf({longFirstTrack(19444), emptyTrack()});
    cutLongFirst.tracks[0].storedSize = 19444 + 400;
    cutLongFirst.tracks[0].fillToSize = false;
    cutLongFirst.trackCountByte = 2;
    cutLongFirst.tracks.pop_back();
    RunSpec cutMemo = on(song), cutSize = on(song), countedLong = on(song), oldTaken = on(song);
    cutMemo.lastTrackHeaderBytes = 20;
    cutSize.lastTrackHeaderBytes = 1;
    countedLong.lastTrackHeaderBytes = 0;  // the header counts one track more than the song holds
    oldTaken.oldNameTaken = true;
    runCases({
        {"track 1 of 18,160 bytes and no empty track", on(bigFirst)},
        {"the only empty track is not counted in the header", on(emptyUncounted)},
        {"the only track of size 48 holds events", on(sizeOnly)},
        {"a track of size 48 that holds events is passed over, and its events run past its size", on(notQuiteEmpty)},
        {"a track whose events run past its size", on(sizeShort)},
        {"cut short inside a track 1 too long for the set-up", on(cutLongFirst)},
        {"track 1 beyond FFFFh even with the tempo measure alone", on(beyondAgain)},
        {"a later track beyond 65,535 bytes", on(bigLater)},
        {"measure 1023", on(lastMeasure)},
        {"an offset moved beyond FFFFh", on(farOffset)},
        {"source ends inside a track", on(cutTrack)},
        {"source ends inside a track memo", cutMemo},
        {"source ends inside a track size", cutSize},
        {"source ends where a counted track should begin", countedLong},
        {"tempo 0", on(withTempo(song, 0))},
        {"SONG.OLD already there", oldTaken},
    });
}

// The documented examples, as literal bytes and lines, so that the checks above cannot share a
// mistake with the converter.
TEST(ConversionEndToEnd, DocumentedBytesAndLines) {
    RunSpec spec = on(songOf({emptyTrack(), track("TWO", notesAnd({sameMeasure(0x0A, 0x30, 0x01)}))}));
    spec.switches.addressReport = true;
    RunOutcome run;
    convertAndCheck(spec, run);
    const std::string song = run.dir.read("SONG.RCP");
    ASSERT_EQ(song.size(), run.source.size() + 47376 + 24);
    EXPECT_EQ(song.substr(1414, 2), hexBytes("40 B9"));
    EXPECT_EQ(song.substr(1458, 16), hexBytes("E7 00 41 00 98 00 00 00 F7 00 41 10 F7 00 45 12"));
    // The first CM6 block, for the "System area" (23 bytes from 0080h to 10 00 00).
    const std::size_t systemArea = 1458 + 4 + 84 + 4;
    EXPECT_EQ(song.substr(systemArea, 20), hexBytes("98 08 00 00 F7 00 41 10 F7 00 16 12 F7 00 83 10 F7 00 00 00"));
    EXPECT_EQ(song.substr(systemArea + 4 * 16, 8), hexBytes("F7 00") + cm6Format[0x80 + 22] + hexBytes("84 F7 00 F7 F7"));
    const std::size_t track2 = 1414 + 0xB940;
    EXPECT_EQ(song.substr(track2 + 44, 24),
              hexBytes("E2 00 00 7F F9 00 00 40 3C C0 00 40 F8 04 00 40 3C 20 00 40 FD 00 00 00"));
    EXPECT_EQ(song.substr(track2 + 44 + 24 + 4 * 4, 4), hexBytes("FC 0B 48 01"));
    EXPECT_EQ(song.substr(track2 - 16, 16), hexBytes("3C 10 00 40 E7 00 40 00 FD 00 00 00 FE 00 00 00"));

    const std::vector<std::string> log = pieces(run.result.out);
    for (const std::vector<std::string>& stretch : std::vector<std::vector<std::string>>{
             {"DATA_SIZE;0030h", "DATA_SIZE;B940h"},
             {"WRITE_TEMPO;41h", "TEMPO;78h"},
             {sjis("＞トラックエクスクルーシブの挿入処理開始"), sjis("＞内部アドレス変換状況ファイルのオープン処理開始"),
              "OPEN_FILE;NOZA.ADR"},
             {"ADDRESS;(------)h:COME ON MUSIC", "ADDRESS;(------)h:?", "ADDRESS;(100000)h:System area"},
             {"TRACK; 2 ", sjis("＞トラックのデータサイズ取得編集書き込み処理開始"), "DATA_SIZE;0044h",
              sjis("＞トラックデータサイズチェック処理開始"), sjis("＞処理終了"), "DATA_SIZE;005Ch"},
             {"NUMBER;000Ah", "OFFSET_ADDRESS;0130h", "NUMBER;000Bh", "OFFSET_ADDRESS;0148h"},
         })
        EXPECT_TRUE(std::search(log.begin(), log.end(), stretch.begin(), stretch.end()) != log.end())
            << "not in the log: " << readable(stretch.front()) << " ...";

    const std::vector<std::string> report = pieces(run.dir.read("NOZA.ADR"));
    ASSERT_EQ(report.size(), 105u);
    EXPECT_EQ(report[1], "0000h:0000h:-- -- --:COME ON MUSIC\r");
    EXPECT_EQ(report[3], "0080h:0080h:10 00 00:System area\r");
    EXPECT_EQ(report[6], "0130h:0130h:03 01 10:Rhythm Setup Temporary Area (#24 - #65 )\r");
    EXPECT_EQ(report[101], "5832h:5832h:52 00 00:PCM Sytem area\r");
    EXPECT_EQ(report[103], "FFFFh:5849h:-- -- --:END OF DATA\r");

    RunSpec firstFixed = on(songOf({track("ONE", notesAnd({sameMeasure(0x05, 0x2C, 0x00)}, 2))}));
    RunOutcome second;
    convertAndCheck(firstFixed, second);
    const std::string one = second.dir.read("SONG.RCP");
    ASSERT_EQ(one.size(), second.source.size() + 47376);
    EXPECT_EQ(one.substr(1458 + 47376 + 4 * 3, 4), hexBytes("FC 06 3C B9"));
}

// The layout for a track 1 too long for the set-up, as literal bytes and lines.
TEST(ConversionEndToEnd, DocumentedBytesWhenAnEmptyTrackCarriesTheSetUp) {
    build::TrackSpec spare = emptyTrack("SPARE");
    spare.headBytes = hexBytes("04 00 0A 00 00 00");
    RunSpec spec = on(songOf({longFirstTrack(19444), track("TWO", build::someNotes(2)), emptyTrack(), spare}));
    RunOutcome run;
    convertAndCheck(spec, run);
    const std::string song = run.dir.read("SONG.RCP");
    ASSERT_EQ(song.size(), run.source.size() + 32 + 24 + 47364);

    // Track 1: 4BF4h + 32 bytes; its own header; pseudo tempo, LA bank, 800 steps of rests,
    // normal tempo, measure end; its same-measure event 32 bytes further.
    EXPECT_EQ(song.substr(1414, 8), hexBytes("14 4C 01 00 05 0C 00 01"));
    EXPECT_EQ(song.substr(1458, 32), hexBytes("E7 00 41 00 E2 00 00 7F F9 00 00 40 3C C0 00 40 F8 04 00 40 "
                                              "3C 20 00 40 E7 00 40 00 FD 00 00 00"));
    EXPECT_EQ(song.substr(1458 + 32 + 8, 4), hexBytes("FC 06 4C 00"));
    const std::size_t track2 = 1414 + 19444 + 32;
    EXPECT_EQ(song.substr(track2, 2), hexBytes("54 00"));
    EXPECT_EQ(song.substr(track2 + 44, 4), hexBytes("E2 00 00 7F"));
    const std::size_t track3 = track2 + 0x54;
    EXPECT_EQ(song.substr(track3, 2), hexBytes("30 00"));
    EXPECT_EQ(song.substr(track3 + 44, 4), hexBytes("FE 00 00 00"));
    // Track 4: 0030h + 47,364 bytes; track 1's channel, key shift, step shift and mode, unmuted;
    // its own memo; the GS messages, the CM6 blocks, the pad note, the measure end, its end.
    const std::size_t track4 = track3 + 48;
    EXPECT_EQ(song.substr(track4, 8), hexBytes("34 B9 04 00 05 0C 00 00"));
    EXPECT_EQ(song.substr(track4 + 8, 5), "SPARE");
    EXPECT_EQ(song.substr(track4 + 44, 12), hexBytes("98 00 00 00 F7 00 41 10 F7 00 45 12"));
    EXPECT_EQ(song.substr(track4 + 44 + 84, 20), hexBytes("98 08 00 00 F7 00 41 10 F7 00 16 12 F7 00 83 10 F7 00 00 00"));
    EXPECT_EQ(song.substr(track4 + 0xB934 - 12), hexBytes("3C 10 00 40 FD 00 00 00 FE 00 00 00"));

    const std::vector<std::string> log = pieces(run.result.out);
    for (const std::vector<std::string>& stretch : std::vector<std::vector<std::string>>{
             {"DATA_SIZE;4BF4h", sjis("＞トラック１に入りきらないエクスクルーシブを入れる空きトラックの検索処理開始"),
              "EXCLUSIVE_TRACK;4", sjis("＞処理終了"), "DATA_SIZE;4C14h"},
             {"WRITE_TEMPO;41h", "TEMPO;78h", sjis("＞処理終了"), sjis("＞ＧＳにＬＡバンク指定の挿入処理．．．")},
             {"TRACK; 4 ", sjis("＞トラックのデータサイズ取得編集書き込み処理開始"), "DATA_SIZE;0030h",
              sjis("＞トラックデータサイズチェック処理開始"), sjis("＞処理終了"), "DATA_SIZE;B934h"},
             {"ADDRESS;(------)h:?", sjis("＞処理終了"), sjis("＞トラックの終わりまでベタコピー処理開始")},
         })
        EXPECT_TRUE(std::search(log.begin(), log.end(), stretch.begin(), stretch.end()) != log.end())
            << "not in the log: " << readable(stretch.front()) << " ...";
}

}  // namespace
}  // namespace noza
