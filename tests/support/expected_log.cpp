#include "tests/support/expected_log.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "frame/texts.h"
#include "tests/support/documented_areas.h"
#include "tests/support/expected_lines.h"
#include "tests/support/test_support.h"

namespace noza::test {

namespace {

constexpr std::uint32_t headerBytes = 1414;
constexpr std::uint32_t cm6NameOffset = 454, cm6NameWidth = 12;
constexpr std::uint32_t trackHeaderBytes = 44;
constexpr std::uint32_t emptyTrack = 48;
constexpr std::uint32_t sizeLimit = 0xFFFF;


// The two exclusive messages for a GS module: display text "  --- NOZA ---  ", master volume 0.
const std::string gsSetupRecords = hexBytes(
    "98 00 00 00 F7 00 41 10 F7 00 45 12 F7 00 83 10 F7 00 00 00 F7 00 20 20 F7 00 2D 2D "
    "F7 00 2D 20 F7 00 4E 4F F7 00 5A 41 F7 00 20 2D F7 00 2D 2D F7 00 20 20 F7 00 84 F7 "
    "98 00 00 00 F7 00 41 10 F7 00 42 12 F7 00 83 40 F7 00 00 04 F7 00 00 84 F7 00 F7 F7");
const std::string resetRecords =
    hexBytes("98 00 00 00 F7 00 41 10 F7 00 16 12 F7 00 83 7F F7 00 00 00 F7 00 00 84 F7 00 F7 F7");
const std::string laBankRecord = hexBytes("E2 00 00 7F");

std::string hex(std::uint32_t value, int digits) {
    char s[16];
    std::snprintf(s, sizeof s, "%0*X", digits, value);
    return std::string(s).substr(std::string(s).size() - static_cast<std::size_t>(digits)) + "h";
}

std::uint32_t hexNumber(std::string_view text) { return static_cast<std::uint32_t>(std::stoul(std::string(text), nullptr, 16)); }

std::string eventBytes(const RcpEvent& e) { return test::eventBytes({&e, 1}); }
std::string sizeBytes(std::uint32_t size) { return bytes({size & 0xFF, size >> 8}); }

std::uint32_t storedSize(const build::TrackSpec& t) {
    return t.storedSize.value_or(
        static_cast<std::uint16_t>(trackHeaderBytes + 4 * (t.events.size() + (t.withEndEvent ? 1 : 0))));
}

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// The CM6 blocks and the measure they make, from the area table's own columns.
struct Measure {
    std::uint32_t blockBytes = 0;
    std::uint32_t units = 2;  // the pad note lasts two units
};
Measure cm6Measure(const Switches& s) {
    Measure m;
    if (s.reset) return m;
    for (const DocumentedArea& area : documentedAreas) {
        const std::uint32_t length = hexNumber(area.length);
        if (length == 0) break;
        if (std::string_view(area.high) == "--") continue;
        m.blockBytes += 4 * (6 + (length + 1) / 2);
        ++m.units;
    }
    return m;
}

// The inserted measure's steps go at about 5,760 a minute (tempo 120 at timebase 48), whatever
// the song's tempo and timebase: the tempo in effect is tempo x v / 64. At timebase 48 v is
// 7680 / tempo + 1 (255 at the most), and a CM6 block lasts 8 steps (10 with /V). At a higher
// timebase every step of the measure is k steps, the least k for which v = k x 48 x (v at 48) /
// timebase, rounded down, comes to 32, as long as the pad note's two blocks still fit a byte;
// v is at least 1.
struct Pace {
    std::uint32_t ratio;
    std::uint32_t blockStep;
};
Pace paceOf(const build::SongSpec& song, const Switches& s) {
    const std::uint32_t timebase = song.timebase == 0 ? 48 : song.timebase;
    const std::uint32_t at48 = std::min(7680u / song.tempo + 1, 255u);
    const std::uint32_t step = s.slow ? 10 : 8;
    std::uint32_t k = 1;
    while (timebase > 48 && k * at48 * 48 / timebase < 32 && 2 * step * (k + 1) <= 255) ++k;
    return {std::clamp(k * at48 * 48 / timebase, 1u, 255u), k * step};
}
std::uint8_t pseudoTempo(const RunSpec& run) { return static_cast<std::uint8_t>(paceOf(run.song, run.switches).ratio); }
std::uint32_t blockStepOf(const RunSpec& run) { return paceOf(run.song, run.switches).blockStep; }

std::uint32_t firstTrackInserted(const Switches& s) {
    return cm6Measure(s).blockBytes + 16 + (s.noGs ? 0 : gsSetupRecords.size()) +
           (s.reset ? resetRecords.size() : 0) + (s.noBank ? 0 : laBankRecord.size());
}

std::string restMeasure(const RunSpec& run) {
    const Switches& s = run.switches;
    const std::uint32_t length = cm6Measure(s).units * blockStepOf(run);
    std::string r = s.noBank ? "" : laBankRecord;
    if (length >= 192) r += bytes({0xF9, 0, 0, 0x40, 0x3C, 0xC0, 0, 0x40, 0xF8, length / 192, 0, 0x40});
    return r + bytes({0x3C, length % 192, 0, 0x40, 0xFD, 0, 0, 0});
}

std::uint32_t trackCount(const build::SongSpec& song) {
    const std::uint8_t stored = song.trackCountByte.value_or(static_cast<std::uint8_t>(song.tracks.size()));
    return stored == 0 ? 18 : stored;
}

bool firstTrackOverflows(const RunSpec& run) {
    return storedSize(run.song.tracks.at(0)) + firstTrackInserted(run.switches) > sizeLimit;
}
// When the whole measure does not fit track 1, the last counted track after it that holds
// nothing carries the exclusives and the pad note; 0 when track 1 takes the measure or no
// track is empty.
std::uint32_t setupTrack(const RunSpec& run) {
    if (!firstTrackOverflows(run)) return 0;
    for (std::uint32_t t = std::min<std::uint32_t>(trackCount(run.song), run.song.tracks.size()); t >= 2; --t) {
        const build::TrackSpec& track = run.song.tracks[t - 1];
        if (storedSize(track) == emptyTrack && track.events.empty() && track.withEndEvent) return t;
    }
    return 0;
}
// What that track carries: GS messages, reset or CM6 blocks, the pad note and the measure end.
std::uint32_t setupBytes(const Switches& s) {
    return cm6Measure(s).blockBytes + 8 + (s.noGs ? 0 : gsSetupRecords.size()) + (s.reset ? resetRecords.size() : 0);
}
// Track 1 keeps the two tempo events with the LA bank and the rests between them.
std::string tempoMeasure(const RunSpec& run) {
    const std::string rests = restMeasure(run);
    return bytes({0xE7, 0, pseudoTempo(run), 0}) + rests.substr(0, rests.size() - 4) +
           hexBytes("E7 00 40 00 FD 00 00 00");
}

std::uint32_t firstInserted(const RunSpec& run) {
    return setupTrack(run) != 0 ? static_cast<std::uint32_t>(tempoMeasure(run).size()) : firstTrackInserted(run.switches);
}
std::uint32_t laterInserted(const RunSpec& run, std::uint32_t number) {
    const build::TrackSpec& t = run.song.tracks.at(number - 1);
    if (number == setupTrack(run)) return setupBytes(run.switches);
    return storedSize(t) == emptyTrack ? 0 : static_cast<std::uint32_t>(restMeasure(run).size());
}

struct SameMeasure {
    std::uint32_t measure, offset;
};
SameMeasure fieldsOf(const RcpEvent& e) {
    return {e.step + 256u * (e.gate & 3u), (e.gate & 0xFCu) + 256u * e.velocity};
}
SameMeasure moved(const RcpEvent& e, std::uint32_t inserted) {
    SameMeasure f = fieldsOf(e);
    return {f.measure + 1, f.offset + inserted};
}
bool fits(const SameMeasure& f) { return f.measure < 1024 && f.offset <= sizeLimit; }
std::string movedBytes(const RcpEvent& e, std::uint32_t inserted) {
    if (e.command != 0xFC) return eventBytes(e);
    const SameMeasure f = moved(e, inserted);
    const std::uint32_t v = f.offset * 256 + f.measure;
    return bytes({0xFC, v & 0xFF, (v >> 8) & 0xFF, v >> 16});
}

std::string cm6Name(const Switches& s, const build::SongSpec& song) {
    if (s.nameFromSong) return "SONG.CM6";
    return s.reset ? "" : song.cm6FileName;
}

// A refusal ends the log where the converter finds it out.
struct Refusal {
    int code;
};

using Log = ExpectedLines;

void inputChecks(Log& log, const RunSpec& run) {
    const Switches& s = run.switches;
    const std::string cm6 = cm6Name(s, run.song);
    log.say("＞各ファイルの解析変換．．．");
    log.say("＞ＲＣＰファイル名の拡張子判別処理開始");
    log.done();
    log.step("＞ＲＣＰファイルのオープン処理開始", "OPEN_FILE;", rcpName);
    log.say("＞ＲＣＰファイルの構造チェック処理．．．");
    log.say("＞ＲＣＰファイルの読み込み処理開始");
    log.value("READ_FILE;", rcpName);
    log.say("＞ＲＣＰファイルのヘッダチェック処理開始");
    log.done();
    if (!s.reset) {
        log.say("＞ＣＭ６ファイル名の解析処理．．．");
        if (!s.nameFromSong) {
            log.value("FILE_NAME;", run.song.cm6FileName);
            log.done();
        }
    }
    fileChecksFromPath(log, s, cm6);
    // The song's old name must be free before anything is converted.
    if (run.oldNameTaken && !s.keep) throw Refusal{58};
}

void headerPass(Log& log, const RunSpec& run) {
    const Switches& s = run.switches;
    const std::string cm6 = cm6Name(s, run.song);
    headerPassFiles(log, s, cm6);
    headerValues(log, padded(run.song.title, 64), hex(run.song.tempo, 2), hex(trackCount(run.song), 2));
}

// Whether the song's bytes reach the end of every counted track, stepping by the stored sizes.
bool reachesEveryTrackSize(const std::string& song, std::uint32_t count) {
    std::size_t at = 1414;
    for (std::uint32_t t = 0; t < count; ++t) {
        if (at + 2 > song.size()) return false;
        at += static_cast<std::uint8_t>(song[at]) + 256u * static_cast<std::uint8_t>(song[at + 1]);
    }
    return at <= song.size();
}

void trackWalk(Log& log, const RunSpec& run) {
    const build::TrackSpec& first = run.song.tracks.at(0);
    log.say("＞トラックデータ手前までベタコピー処理開始");
    log.done();
    log.value("TRACK;", "1");
    log.say("＞トラックのデータサイズ取得編集書き込み処理開始");
    log.value("DATA_SIZE;", hex(storedSize(first), 4));
    if (firstTrackOverflows(run)) {
        log.say("＞トラック１に入りきらないエクスクルーシブを入れる空きトラックの検索処理開始");
        // The look for the empty track reads the song to its end: one cut short is refused as such.
        if (!reachesEveryTrackSize(sourceBytes(run), trackCount(run.song))) throw Refusal{205};
        if (setupTrack(run) == 0) throw Refusal{204};
        log.value("EXCLUSIVE_TRACK;", std::to_string(setupTrack(run)));
        log.done();
    }
    const std::uint32_t newSize = storedSize(first) + firstInserted(run);
    if (newSize > sizeLimit) throw Refusal{204};
    log.value("DATA_SIZE;", hex(newSize, 4));
    log.done();
    log.say("＞トラックメモ手前までベタコピー処理開始");
    log.done();
    log.step("＞トラックメモの取得処理開始", "TRACK_MEMO;", padded(first.memo, 36));
}

void tempoLines(Log& log, std::uint8_t written, std::uint8_t inEffect) {
    log.value("WRITE_TEMPO;", hex(written, 2));
    log.value("TEMPO;", hex(inEffect, 2));
    log.done();
}

void laBankLines(Log& log) {
    log.say("＞ＧＳにＬＡバンク指定の挿入処理．．．");
    log.say("＞ＬＡバンク指定の挿入書き込み処理開始");
    log.done();
}

void restLines(Log& log) {
    log.say("＞休符データの挿入処理．．．");
    log.say("＞休符データの挿入書き込み処理開始");
    log.done();
}

// The exclusives of the measure, in track 1 or in the track that carries them for it.
void exclusiveLines(Log& log, const RunSpec& run, bool inTrack1) {
    const Switches& s = run.switches;
    const bool report = exclusiveOpening(log, s);
    if (inTrack1) {
        log.say("＞正常ＴＥＭＰＯ値の挿入処理開始");
        tempoLines(log, 0x40, run.song.tempo);
    }
    log.done();
    exclusiveClosing(log, report);
}

void insertedMeasure(Log& log, const RunSpec& run) {
    log.say("＞擬似ＴＥＭＰＯ値の挿入処理開始");
    if (run.song.tempo == 0) throw Refusal{207};
    tempoLines(log, pseudoTempo(run), 120);
    if (setupTrack(run) == 0) {
        exclusiveLines(log, run, true);
        return;
    }
    laBankLines(log);
    restLines(log);
    log.say("＞正常ＴＥＭＰＯ値の挿入処理開始");
    tempoLines(log, 0x40, run.song.tempo);
}

// Copies a track's own events to its end, with every same-measure event moved.
// The track's stored size says where it ends: an event that runs past it is refused.
void copyToTrackEnd(Log& log, const build::TrackSpec& track, std::uint32_t inserted) {
    log.say("＞トラックの終わりまでベタコピー処理開始");
    std::uint32_t end = trackHeaderBytes;
    for (const RcpEvent& e : track.events) {
        end += 4;
        if (end > storedSize(track)) throw Refusal{205};
        if (e.command != 0xFC) continue;
        log.say("＞ＳＡＭＥ　ＭＥＡＳＵＲＥ処理．．．");
        log.say("＞小節番号とオフセットアドレスの取得編集書き込み処理開始");
        const SameMeasure was = fieldsOf(e), now = moved(e, inserted);
        log.value("NUMBER;", hex(was.measure, 4));
        log.value("OFFSET_ADDRESS;", hex(was.offset, 4));
        if (!fits(now)) throw Refusal{204};
        log.value("NUMBER;", hex(now.measure, 4));
        log.value("OFFSET_ADDRESS;", hex(now.offset, 4));
        log.done();
    }
    if (!track.withEndEvent || end + 4 > storedSize(track)) throw Refusal{205};
    log.done();
}

// Opens a later track: its size, its memo and its RestMeasure.
void openTrack(Log& log, const RunSpec& run, std::uint32_t number) {
    const build::TrackSpec& track = run.song.tracks.at(number - 1);
    const bool cut = run.lastTrackHeaderBytes && number == run.song.tracks.size();
    const std::size_t present = cut ? *run.lastTrackHeaderBytes : trackHeaderBytes;
    const std::uint32_t inserted = laterInserted(run, number);
    log.value("TRACK;", " " + std::to_string(number) + " ");
    log.say("＞トラックのデータサイズ取得編集書き込み処理開始");
    if (present < 2) throw Refusal{205};
    log.value("DATA_SIZE;", hex(storedSize(track), 4));
    log.say("＞トラックデータサイズチェック処理開始");
    if (storedSize(track) + inserted > sizeLimit) throw Refusal{204};
    log.done();
    log.value("DATA_SIZE;", hex(storedSize(track) + inserted, 4));
    log.done();
    log.say("＞トラックメモ手前までベタコピー処理開始");
    if (present < 8) throw Refusal{205};
    log.done();
    log.say("＞トラックメモの取得処理開始");
    if (present < trackHeaderBytes) throw Refusal{205};
    log.value("TRACK_MEMO;", padded(track.memo, 36));
    log.done();
    if (number == setupTrack(run)) {
        exclusiveLines(log, run, false);
    } else if (inserted != 0) {
        laBankLines(log);
        restLines(log);
    } else {
        log.say("＞休符データの挿入処理．．．");
    }
}

void restInsertion(Log& log, const RunSpec& run) {
    const std::uint32_t count = trackCount(run.song);
    log.say("＞各トラックへ休符の挿入処理");
    std::uint32_t inserted = firstInserted(run);
    for (std::uint32_t t = 2; t <= count + 1; ++t) {
        copyToTrackEnd(log, run.song.tracks.at(t - 2), inserted);
        if (t > count) break;
        openTrack(log, run, t);
        inserted = laterInserted(run, t);
    }
}

void finishing(Log& log, const RunSpec& run) {
    finishingLines(log, run.switches, cm6Name(run.switches, run.song));
}

}  // namespace

std::string hexBytes(const std::string& pairs) {
    std::istringstream in(pairs);
    std::string s, pair;
    while (in >> pair) s += static_cast<char>(std::stoul(pair, nullptr, 16));
    return s;
}

std::string sourceBytes(const RunSpec& run) {
    std::string song = build::buildSong(run.song);
    if (run.lastTrackHeaderBytes) {
        const std::size_t lastTrack = build::buildTrack(run.song.tracks.back()).size();
        song.resize(song.size() - run.song.trailer.size() - lastTrack + *run.lastTrackHeaderBytes);
    }
    return song;
}

ExpectedRun expectedRun(const RunSpec& run) {
    Log log;
    // The afternoon greeting (the runs here are at 15:00), then the banner; its notice line is
    // a build setting.
    log.say("こんにちわぁ、お兄ちゃん。");
    log.say("きょうもノザちゃんといっぱい遊んでね。");
    log.say("ＲＣＰファイルにＣＭ６ファイルを組み込むプログラム“ノザ”(のざ)");
    log.say("NOZA.EXE  Version 0.09  1994.12.24-1995.02.06-");
    log.value(text::noticeLine, "");
    ExpectedRun expected;
    try {
        inputChecks(log, run);
        headerPass(log, run);
        trackWalk(log, run);
        insertedMeasure(log, run);
        restInsertion(log, run);
        finishing(log, run);
    } catch (const Refusal& r) {
        expected.code = r.code;
    }
    expected.log = log.lines;
    return expected;
}

ExpectedSong expectedSong(const RunSpec& run) {
    const Switches& s = run.switches;
    const std::string source = build::buildSong(run.song);
    const std::uint32_t carrier = setupTrack(run);
    ExpectedSong out;
    out.blockBytes = cm6Measure(s).blockBytes;
    std::string song = source.substr(0, headerBytes);
    song.replace(cm6NameOffset, cm6NameWidth, std::string(cm6NameWidth, '\0'));

    // The exclusives up to the CM6 blocks, and what follows the blocks.
    std::string before = s.noGs ? "" : gsSetupRecords;
    if (s.reset) before += resetRecords;
    out.blockStep = blockStepOf(run);
    std::string after = bytes({0x3C, 2u * out.blockStep, 0, 0x40});
    if (carrier == 0) {
        before = bytes({0xE7, 0, pseudoTempo(run), 0}) + before + (s.noBank ? "" : laBankRecord);
        after += hexBytes("E7 00 40 00");
    }
    after += hexBytes("FD 00 00 00");
    // Track 1's channel, key shift, step shift and mode go with the exclusives, unmuted.
    std::string playback = build::buildTrack(run.song.tracks.at(0)).substr(4, 4);
    playback[3] = static_cast<char>(playback[3] & ~1);

    for (std::size_t t = 0; t < run.song.tracks.size(); ++t) {
        const build::TrackSpec& track = run.song.tracks[t];
        const std::string stored = build::buildTrack(track);
        if (t >= trackCount(run.song)) {  // beyond the header's count: bytes like any others
            song += stored;
            continue;
        }
        const std::uint32_t number = static_cast<std::uint32_t>(t) + 1;
        const std::uint32_t inserted = number == 1 ? firstInserted(run) : laterInserted(run, number);
        std::string head = stored.substr(2, trackHeaderBytes - 2);
        if (number == carrier) head.replace(2, 4, playback);
        song += sizeBytes(storedSize(track) + inserted) + head;
        if (number == carrier || (carrier == 0 && number == 1)) {
            song += before;
            out.beforeBlocks = song;
            song = after;
        } else if (number == 1) {
            song += tempoMeasure(run);
        } else if (inserted != 0) {
            song += restMeasure(run);
        }
        for (const RcpEvent& e : track.events) song += movedBytes(e, inserted);
        // The end-of-track event as it stands, and what follows it up to the stored size.
        song += stored.substr(trackHeaderBytes + 4 * track.events.size());
    }
    song += run.song.trailer;
    if (s.reset) {
        out.beforeBlocks += song;
    } else {
        out.afterBlocks = song;
    }
    return out;
}

std::string expectedAddressReport() {
    std::string report = "faddr:faloc:CM64addr:memo\r\n";
    std::uint32_t read = 0;
    for (const DocumentedArea& area : documentedAreas) {
        report += std::string(area.fileAddress) + "h:" + hex(read, 4) + ":" + area.high + " " + area.middle + " " +
                  area.low + ":" + area.memo + "\r\n";
        read += hexNumber(area.length);
    }
    return report;
}

}  // namespace noza::test
