// The conversion of a song of the later format, worked out from the song's bytes.
//
// Decisions where the rules leave a detail open. Each mirrors what the conversion of the older
// format (4-byte events: command, step, gate, velocity) means, carried over field by field into
// the six-byte event (code, velocity, step u16, gate u16):
//
//  1. An older event C S G V becomes code C, velocity V, step S, gate G. So:
//     - the pseudo and the normal tempo (E7 00 v 00, E7 00 40 00): code E7, velocity 0, step 0,
//       gate v / 40h (v up to FFFFh now, so no 255 limit: at timebase 48 v = floor(7680 /
//       tempo) + 1, at most FFFFh; at a higher timebase every step of the measure counts k
//       steps, the least k for which floor(k x 48 x that / timebase) comes to 32, and v is
//       that, at least 1; a stored timebase of 0 counting as 48);
//     - the LA bank (E2 00 00 7F): E2, velocity 7Fh, step 0, gate 0 -> E2 7F 00 00 00 00;
//     - the pad note (3C 2s 00 40): 3C, velocity 40h, step 2 x the block's step, gate 0;
//     - the measure end: FD 00 00 00 00 00.
//  2. A track exclusive's start event (98 step 00 00): code 98, step as in the older format
//     (0 for the GS messages and the reset, 8 or with /V 10 for each CM6 block, times k), and 0 in its
//     velocity and gate fields, the values its marks 80h and 81h stand for (the messages hold
//     neither mark). Its message is the older format's message byte for byte: maker, device,
//     model, command, the checksum mark 83h, the address, the data, the checksum mark 84h, the
//     end mark F7; five bytes to a continuation event (F7 b1 b2 b3 b4 b5), and the last one,
//     when the message does not fill it, filled up with F7 after the end mark, as the older
//     format fills a half-used event. The GS text is then 7 events, master volume 4, the CM-64
//     reset 4, a CM6 block of L data bytes 1 + ceil((L + 10) / 5).
//  3. The set-up measure in track 1, in this order: pseudo tempo; GS text and master volume
//     (unless /G); the CM-64 reset (with /C); the LA bank (unless /B); the 98 CM6 blocks (unless
//     /C), the rows of the CM6 area table that are sent, in the table's order; the pad note; the
//     normal tempo; the measure end. Its length in steps: (blocks + 2) x the block's step,
//     at timebase 48 800 by default, 1,000 with /V, 16 or 20 with /C.
//  4. The rests in front of every other track that holds events: the LA bank (unless /B), ONE
//     silent note of the measure's whole length (3C, velocity 40h, step = the length, gate 0:
//     what the older rests' notes are) and a measure end. A step field holds the length (1,000
//     at timebase 48), so no repeat is needed: 18 bytes, 12 with /B; a length past FFFFh takes
//     notes of FFFFh steps and one of the rest.
//  5. A track "holds events" unless its stored size is 52 (its header and end-of-track event),
//     as the older conversion judges a track by its size 48. A track of 52 bytes is copied as it
//     stands, its size too.
//  6. A same-measure event (FC): step + 1 (one measure on), gate + the bytes put in front of its
//     track / 6 (its target moved by them); velocity copied. Either field past FFFFh: 204.
//  7. Track 1 always takes the whole measure; no other track carries the set-up, whatever track
//     1's size. A track whose size with the bytes put in front of it passes FFFFFFFFh is refused
//     with 204 when its size is read, before its bytes are (so a stored size near 4 GiB is
//     refused even when the song does not hold that many bytes), as the older conversion checks
//     a size when it reads it.
//  8. The header: C98h bytes copied, the CM6 name (16 bytes at 2B8h) written as zeros. A track's
//     header: its size rewritten (32 bits), the other 42 bytes copied. Bytes after a track's
//     end-of-track event up to its stored size are the track's: copied and counted. Tracks
//     beyond the header's count and the footer ("RCFW...") are copied as they stand.
//  9. Refusals, in the order the older conversion meets them:
//     - the signature (32 bytes, its zero byte included) is compared byte by byte with both
//       signatures: a byte that fits neither is 201; a song that ends while what it holds still
//       begins one of them is 205 (the older format's song cut inside its signature is 205);
//     - a song shorter than its header (C98h bytes): 205;
//     - track 1's size (4 bytes), then 204 as in 7, then its header: 205 when cut;
//     - tempo 0 (the u16 at 20Ch): 207, after track 1's header, as the older pseudo tempo comes;
//     - each track's events, 6 bytes each, up to FE: an event that runs past the stored size, a
//       size below 52 or a song that ends inside: 205; a same-measure field that does not fit: 204;
//     - then the next track's size and header as in track 1's case.
// 10. The log is the older conversion's, line for line, for a song whose track 1 takes the
//     measure (no search for an empty track), with these values:
//     - TITLE; the 128 bytes of the title as stored; TRACK_MEMO; the 36 bytes of the memo;
//     - TEMPO; and TOTAL_TRACK; in hexadecimal with at least two digits (78h, 12Ch, 12h, 24h);
//       WRITE_TEMPO; the pseudo tempo the same way (41h, 1E01h); TEMPO;78h while the measure plays;
//     - DATA_SIZE; with at least four digits (0034h, 7282h, 10020h);
//     - NUMBER; and OFFSET_ADDRESS; of a same-measure event: its step and gate fields as stored,
//       before and after the move, with at least four digits (0001h, 0030h -> 0002h, 0033h);
//     - FILE_NAME; the 16-byte CM6 name without blanks and NULs.
//     A refusal ends the log where the older conversion finds it: the signature at the header
//     check line, a song that ends before the end of its CM6 name (without /C) at the CM6 name
//     line, a cut track size, track header or memo at the line of that step, tempo 0 at the
//     pseudo tempo line, a size past 4 GiB at the size check (for track 1, after its old size).
//     Where in the header pass a song cut inside its header after the CM6 name stops is not
//     predicted (logKnown is false; the code is).
// 11. Not modelled: a track count other than 18 and 36 and a song of the older format (the
//     oracle throws), and the refusals of the input checks that do not depend on the format
//     (a missing CM6 file or name, a CM6 file that is not one, names, SONG.OLD).
#include "tests/support/expected_g36.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "frame/texts.h"
#include "tests/support/documented_areas.h"
#include "tests/support/expected_lines.h"
#include "tests/support/test_support.h"

namespace noza::test {

namespace {

constexpr std::string_view laterSignature{"COME ON MUSIC RECOMPOSER RCP3.0\0", 32};
constexpr std::string_view olderSignature = "RCM-PC98V2.0(C)COME ON MUSIC";
constexpr std::size_t headerBytes = 0xC98;
constexpr std::size_t cm6NameAt = 0x2B8, cm6NameWidth = 16;
constexpr std::size_t titleAt = 0x20, titleWidth = 128;
constexpr std::size_t trackCountAt = 0x208, timebaseAt = 0x20A, tempoAt = 0x20C;
constexpr std::uint32_t trackMemoAt = 10;
constexpr std::uint32_t trackHeaderBytes = 46, eventWidth = 6, emptyTrack = 52;
constexpr std::uint64_t sizeLimit = 0xFFFFFFFFu;

struct Refusal {
    int code;
};

std::uint32_t le(std::string_view s, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v * 256 + static_cast<std::uint8_t>(s[at + i]);
    return v;
}
std::string le(std::uint32_t v, int width) {
    std::string s;
    for (int i = 0; i < width; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
std::string event(unsigned code, unsigned velocity, std::uint32_t step, std::uint32_t gate) {
    return std::string{static_cast<char>(code), static_cast<char>(velocity)} + le(step, 2) + le(gate, 2);
}
std::uint32_t hexNumber(std::string_view text) {
    return static_cast<std::uint32_t>(std::stoul(std::string(text), nullptr, 16));
}

std::string cm6Blocks(std::string_view cm6, std::uint32_t step) {
    std::string blocks;
    for (const DocumentedArea& area : documentedAreas) {
        const std::uint32_t length = hexNumber(area.length);
        if (length == 0) break;
        if (std::string_view(area.high) == "--") continue;
        const std::uint32_t from = hexNumber(area.fileAddress);
        if (from + length > cm6.size()) throw std::invalid_argument("the CM6 file given to the oracle is not whole");
        const std::string message =
            hexBytes("41 10 16 12 83") +
            std::string{static_cast<char>(hexNumber(area.high)), static_cast<char>(hexNumber(area.middle)),
                        static_cast<char>(hexNumber(area.low))} +
            std::string(cm6.substr(from, length)) + hexBytes("84 F7");
        blocks += expectedG36Exclusive(static_cast<std::uint16_t>(step), message);
    }
    return blocks;
}

std::string laBank() { return event(0xE2, 0x7F, 0, 0); }

// A byte by byte comparison with both signatures; 0 when the song begins with the later one.
int signatureRefusal(std::string_view song) {
    bool later = true, older = true;
    for (std::size_t i = 0; i < laterSignature.size(); ++i) {
        if (i >= song.size()) return 205;
        later = later && song[i] == laterSignature[i];
        older = older && (i >= olderSignature.size() || song[i] == olderSignature[i]);
        if (older && i + 1 == olderSignature.size())
            throw std::invalid_argument("a song of the older format is no case for this oracle");
        if (!later && !older) return 201;
    }
    return 0;
}

// Hexadecimal with at least `digits` digits, as many more as the value needs.
std::string hex(std::uint32_t value, int digits) {
    char s[16];
    std::snprintf(s, sizeof s, "%0*X", digits, value);
    return std::string(s) + "h";
}


using Log = ExpectedLines;

// The CM6 name of the header: its 16 bytes without any blank or NUL.
std::string storedCm6Name(std::string_view song) {
    std::string name;
    for (std::size_t i = cm6NameAt; i < cm6NameAt + cm6NameWidth; ++i)
        if (song[i] != ' ' && song[i] != '\0') name += song[i];
    return name;
}

std::string cm6Name(const Switches& s, std::string_view song) {
    if (s.nameFromSong) return "SONG.CM6";
    return s.reset ? "" : storedCm6Name(song);
}

void inputChecks(Log& log, std::string_view song, const Switches& s) {
    log.say("＞各ファイルの解析変換．．．");
    log.say("＞ＲＣＰファイル名の拡張子判別処理開始");
    log.done();
    log.step("＞ＲＣＰファイルのオープン処理開始", "OPEN_FILE;", rcpName);
    log.say("＞ＲＣＰファイルの構造チェック処理．．．");
    log.say("＞ＲＣＰファイルの読み込み処理開始");
    log.value("READ_FILE;", rcpName);
    log.say("＞ＲＣＰファイルのヘッダチェック処理開始");
    if (const int code = signatureRefusal(song)) throw Refusal{code};
    log.done();
    if (!s.reset) {
        log.say("＞ＣＭ６ファイル名の解析処理．．．");
        if (song.size() < cm6NameAt + cm6NameWidth) throw Refusal{205};
        if (!s.nameFromSong) {
            if (storedCm6Name(song).empty()) throw std::invalid_argument("a song without a CM6 name is no case here");
            log.value("FILE_NAME;", storedCm6Name(song));
            log.done();
        }
    }
    const std::string cm6 = cm6Name(s, song);
    fileChecksFromPath(log, s, cm6);
}

void headerPass(Log& log, std::string_view song, const Switches& s) {
    const std::string cm6 = s.reset ? "" : cm6Name(s, song);
    headerPassFiles(log, s, cm6);
    // Where in these lines a song cut inside its header stops is not predicted.
    if (song.size() < headerBytes) {
        log.known = false;
        throw Refusal{205};
    }
    headerValues(log, song.substr(titleAt, titleWidth), hex(le(song, tempoAt, 2), 2), hex(le(song, trackCountAt, 2), 2));
}

void tempoLines(Log& log, std::uint32_t written, std::uint32_t inEffect) {
    log.value("WRITE_TEMPO;", hex(written, 2));
    log.value("TEMPO;", hex(inEffect, 2));
    log.done();
}

void exclusiveLines(Log& log, const Switches& s, std::uint32_t tempo) {
    const bool report = exclusiveOpening(log, s);
    log.say("＞正常ＴＥＭＰＯ値の挿入処理開始");
    tempoLines(log, 0x40, tempo);
    log.done();
    exclusiveClosing(log, report);
}

void finishing(Log& log, const Switches& s, std::string_view song) {
    finishingLines(log, s, cm6Name(s, song));
}

std::string convert(Log& log, std::string_view song, std::string_view cm6, const Switches& s) {
    inputChecks(log, song, s);
    headerPass(log, song, s);
    const std::uint32_t count = le(song, trackCountAt, 2);
    if (count != 18 && count != 36) throw std::invalid_argument("the oracle knows songs of 18 and 36 tracks only");
    const std::uint16_t timebase = static_cast<std::uint16_t>(le(song, timebaseAt, 2));
    const std::uint16_t tempo = static_cast<std::uint16_t>(le(song, tempoAt, 2));

    std::string out(song.substr(0, headerBytes));
    out.replace(cm6NameAt, cm6NameWidth, std::string(cm6NameWidth, '\0'));
    const std::string rests = expectedG36Rests(tempo == 0 ? 1 : tempo, timebase, s);

    log.say("＞トラックデータ手前までベタコピー処理開始");
    log.done();
    log.value("TRACK;", "1");
    std::size_t at = headerBytes;
    for (std::uint32_t t = 1; t <= count; ++t) {
        if (t > 1) log.value("TRACK;", " " + std::to_string(t) + " ");
        log.say("＞トラックのデータサイズ取得編集書き込み処理開始");
        if (at + 4 > song.size()) throw Refusal{205};
        const std::uint32_t size = le(song, at, 4);
        log.value("DATA_SIZE;", hex(size, 4));
        // Track 1's measure depends on the tempo only through its first event: its length is
        // known before the tempo is looked at.
        const std::string inserted = t == 1 ? expectedG36SetupMeasure(tempo == 0 ? 1 : tempo, timebase, cm6, s)
                                     : size == emptyTrack ? ""
                                                          : rests;
        if (t > 1) log.say("＞トラックデータサイズチェック処理開始");
        if (std::uint64_t{size} + inserted.size() > sizeLimit) throw Refusal{204};
        if (t > 1) log.done();
        const std::uint32_t newSize = size + static_cast<std::uint32_t>(inserted.size());
        log.value("DATA_SIZE;", hex(newSize, 4));
        log.done();
        log.say("＞トラックメモ手前までベタコピー処理開始");
        if (at + trackMemoAt > song.size()) throw Refusal{205};
        log.done();
        log.say("＞トラックメモの取得処理開始");
        if (at + trackHeaderBytes > song.size()) throw Refusal{205};
        log.value("TRACK_MEMO;", song.substr(at + trackMemoAt, trackHeaderBytes - trackMemoAt));
        log.done();
        out += le(newSize, 4);
        out += song.substr(at + 4, trackHeaderBytes - 4);
        out += inserted;
        if (t == 1) {
            log.say("＞擬似ＴＥＭＰＯ値の挿入処理開始");
            if (tempo == 0) throw Refusal{207};
            tempoLines(log, expectedG36PseudoTempo(tempo, timebase, s), 120);
            exclusiveLines(log, s, tempo);
            log.say("＞各トラックへ休符の挿入処理");
        } else if (!inserted.empty()) {
            log.say("＞ＧＳにＬＡバンク指定の挿入処理．．．");
            log.say("＞ＬＡバンク指定の挿入書き込み処理開始");
            log.done();
            log.say("＞休符データの挿入処理．．．");
            log.say("＞休符データの挿入書き込み処理開始");
            log.done();
        } else {
            log.say("＞休符データの挿入処理．．．");
        }

        log.say("＞トラックの終わりまでベタコピー処理開始");
        const std::uint32_t moved = static_cast<std::uint32_t>(inserted.size()) / eventWidth;
        std::size_t e = at + trackHeaderBytes;
        std::uint32_t left = size > trackHeaderBytes ? size - trackHeaderBytes : 0;
        for (bool ended = false; !ended;) {
            if (left < eventWidth || e + eventWidth > song.size()) throw Refusal{205};
            std::string ev(song.substr(e, eventWidth));
            const auto code = static_cast<std::uint8_t>(ev[0]);
            if (code == 0xFC) {
                log.say("＞ＳＡＭＥ　ＭＥＡＳＵＲＥ処理．．．");
                log.say("＞小節番号とオフセットアドレスの取得編集書き込み処理開始");
                log.value("NUMBER;", hex(le(ev, 2, 2), 4));
                log.value("OFFSET_ADDRESS;", hex(le(ev, 4, 2), 4));
                const std::uint32_t measure = le(ev, 2, 2) + 1, target = le(ev, 4, 2) + moved;
                if (measure > 0xFFFF || target > 0xFFFF) throw Refusal{204};
                ev.replace(2, 4, le(measure, 2) + le(target, 2));
                log.value("NUMBER;", hex(measure, 4));
                log.value("OFFSET_ADDRESS;", hex(target, 4));
                log.done();
            }
            ended = code == 0xFE;
            out += ev;
            e += eventWidth;
            left -= eventWidth;
        }
        if (e + left > song.size()) throw Refusal{205};
        log.done();
        out += song.substr(e, left);
        at = e + left;
    }
    out += song.substr(at);
    finishing(log, s, song);
    return out;
}

}  // namespace

G36Pace expectedG36Pace(std::uint16_t tempo, std::uint16_t timebase, const Switches& s) {
    const std::uint64_t base = timebase == 0 ? 48 : timebase;
    const std::uint64_t at48 = std::min<std::uint64_t>(7680u / tempo + 1, 0xFFFF);
    const std::uint64_t step = s.slow ? 10 : 8;
    std::uint64_t k = 1;
    while (base > 48 && k * 48 * at48 / base < 32 && 2 * step * (k + 1) <= 0xFFFF) ++k;
    return {static_cast<std::uint32_t>(std::clamp<std::uint64_t>(k * 48 * at48 / base, 1, 0xFFFF)),
            static_cast<std::uint32_t>(k * step)};
}

std::uint32_t expectedG36PseudoTempo(std::uint16_t tempo, std::uint16_t timebase, const Switches& s) {
    return expectedG36Pace(tempo, timebase, s).ratio;
}

std::uint32_t expectedG36MeasureSteps(std::uint16_t tempo, std::uint16_t timebase, const Switches& s) {
    std::uint32_t blocks = 0;
    for (const DocumentedArea& area : documentedAreas) {
        if (hexNumber(area.length) == 0) break;
        if (std::string_view(area.high) != "--") ++blocks;
    }
    return ((s.reset ? 0 : blocks) + 2) * expectedG36Pace(tempo, timebase, s).blockStep;
}

std::string expectedG36Exclusive(std::uint16_t step, std::string_view message) {
    std::string out = event(0x98, 0, step, 0);
    std::string filled(message);
    while (filled.size() % 5 != 0) filled += '\xF7';
    for (std::size_t i = 0; i < filled.size(); i += 5) out += '\xF7' + filled.substr(i, 5);
    return out;
}

std::string expectedG36SetupMeasure(std::uint16_t tempo, std::uint16_t timebase, std::string_view cm6,
                                    const Switches& s) {
    const G36Pace pace = expectedG36Pace(tempo, timebase, s);
    std::string m = event(0xE7, 0, 0, pace.ratio);
    if (!s.noGs) {
        m += expectedG36Exclusive(0, hexBytes("41 10 45 12 83 10 00 00") + "  --- NOZA ---  " + hexBytes("84 F7"));
        m += expectedG36Exclusive(0, hexBytes("41 10 42 12 83 40 00 04 00 84 F7"));
    }
    if (s.reset) m += expectedG36Exclusive(0, hexBytes("41 10 16 12 83 7F 00 00 00 84 F7"));
    if (!s.noBank) m += laBank();
    if (!s.reset) m += cm6Blocks(cm6, pace.blockStep);
    m += event(0x3C, 0x40, 2 * pace.blockStep, 0);
    m += event(0xE7, 0, 0, 0x40);
    m += event(0xFD, 0, 0, 0);
    return m;
}

std::string expectedG36Rests(std::uint16_t tempo, std::uint16_t timebase, const Switches& s) {
    std::string rests = s.noBank ? "" : laBank();
    std::uint32_t left = expectedG36MeasureSteps(tempo, timebase, s);
    do {
        const std::uint32_t note = std::min<std::uint32_t>(left, 0xFFFF);
        rests += event(0x3C, 0x40, note, 0);
        left -= note;
    } while (left > 0);
    return rests + event(0xFD, 0, 0, 0);
}

G36Expected expectedG36Conversion(std::string_view song, std::string_view cm6, const Switches& switches) {
    Log log;
    // The afternoon greeting (the runs are at 15:00), then the banner; its notice line is a
    // build setting.
    log.say("こんにちわぁ、お兄ちゃん。");
    log.say("きょうもノザちゃんといっぱい遊んでね。");
    log.say("ＲＣＰファイルにＣＭ６ファイルを組み込むプログラム“ノザ”(のざ)");
    log.say("NOZA.EXE  Version 0.09  1994.12.24-1995.02.06-");
    log.value(text::noticeLine, "");
    G36Expected expected;
    try {
        expected.song = convert(log, song, cm6, switches);
    } catch (const Refusal& r) {
        expected.code = r.code;
    }
    if (log.known) expected.log = log.lines;
    expected.logKnown = log.known;
    return expected;
}

G36Expected expectedG36Conversion(const build::G36SongSpec& song, std::string_view cm6, const Switches& switches) {
    return expectedG36Conversion(build::buildG36Song(song), cm6, switches);
}


}  // namespace noza::test
