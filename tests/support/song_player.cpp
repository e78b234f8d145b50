/*
 * Plays a song of either format on paper and works out what its exclusives leave in a sound
 * module. playSong picks the format by signature and walks the tracks one after another, each from
 * tick 0, gathering notes, exclusives, other events and tempo changes. Ticks become seconds only
 * after the last track, because a tempo change in one track governs them all. The second half
 * turns exclusives into a memory picture, and builds from a GSD file the messages that should set
 * up a GS module. Both sides go through the same memory picture, so they can be compared however
 * the messages are split or ordered.
 */
#include "tests/support/song_player.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace noza::test {

namespace {

// Where each format keeps what a player needs, from the file format.
struct Format {
    // Offsets up to firstTrack count from the start of the song, eventsAt from the start of a
    // track (its size field included), and the ones after eventSize from the start of an event.
    std::string_view signature;
    // The timebase has two offsets because its low and high bytes need not be neighbours: 1C0h and
    // 1E7h in rcp2, 20Ah and 20Bh in rcp3.
    std::size_t tempoAt, tempoWidth, timebaseLowAt, timebaseHighAt, trackCountAt, trackCountWidth;
    unsigned zeroTrackCountMeans;
    std::size_t firstTrack, sizeWidth, eventsAt, eventSize;
    // An event: code at byte 0; the others by format.
    std::size_t velocityAt, stepAt, stepWidth, gateAt, gateWidth;
    // In rcp2 the data starts at byte 2, so byte 1 of a continuation is passed over; in rcp3 all
    // five bytes after the code are data.
    std::size_t continuationFirst, continuationBytes;  // an exclusive's bytes in an F7 event
};
constexpr Format rcp2{"RCM-PC98V2.0(C)COME ON MUSIC", 0x1C1, 1, 0x1C0, 0x1E7, 0x1E6, 1, 18, 0x586, 2, 44, 4,
                      3, 1, 1, 2, 1, 2, 2};
constexpr Format rcp3{"COME ON MUSIC RECOMPOSER RCP3.0", 0x20C, 2, 0x20A, 0x20B, 0x208, 2, 36, 0xC98, 4, 46, 6,
                      1, 2, 2, 4, 2, 1, 5};

// Reads a little-endian number from the last byte down: 34 12 with width 2 gives 1234h. It checks
// no bounds, so the caller must know that `at + width` lies inside the bytes; widths up to 4 fit
// the result.
std::uint32_t number(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t n = 0;
    for (std::size_t i = width; i-- > 0;) n = n << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return n;
}

struct TempoChange {
    std::uint64_t tick;
    // 64 is the song's own tempo, 32 half of it, 128 twice.
    unsigned ratio;  // in 64ths of the song's tempo
};

// Walks one track and appends to lists that all tracks share. The tick, the event budget and the
// end flag belong to the object and not to a call of play, so a measure played again moves the
// time of everything after it.
class TrackWalk {
public:
    TrackWalk(std::string_view song, const Format& f, int number, std::size_t start, std::size_t size, Playback& out,
              std::vector<TempoChange>& tempos)
        : song_(song), f_(f), number_(number), start_(start), end_(start + size), out_(out), tempos_(tempos) {}

    // True only when the walk itself reached an FE event; running off the end of the track or out
    // of budget gives false. Meant to be called once, since the tick is not set back.
    bool walk() {
        std::size_t at = start_ + f_.eventsAt;
        play(at, false);
        return ended_;
    }

private:
    std::uint8_t code(std::size_t at) const { return static_cast<std::uint8_t>(song_[at]); }
    unsigned velocity(std::size_t at) const { return static_cast<std::uint8_t>(song_[at + f_.velocityAt]); }
    unsigned step(std::size_t at) const { return number(song_, at + f_.stepAt, f_.stepWidth); }
    unsigned gate(std::size_t at) const { return number(song_, at + f_.gateAt, f_.gateWidth); }

    // Plays from `at` to the end of the track, or (a same-measure repeat) to the end of the measure.
    void play(std::size_t at, bool oneMeasure) {
        // Local to the call, so a repeat end inside a replayed measure cannot close a repeat
        // opened outside it.
        std::vector<std::pair<std::size_t, unsigned>> repeats;  // where each open repeat starts, plays left
        while (at + f_.eventSize <= end_) {
            // Nested repeats multiply, so a short track can ask for an enormous number of events.
            // The budget is shared with the inner call, and running out leaves ended_ false.
            if (++budget_ > 50'000'000) return;
            const std::uint8_t c = code(at);
            const std::size_t next = at + f_.eventSize;
            if (c < 0x80) {
                // A note of gate 0 sounds nothing: it only takes its step.
                if (gate(at) != 0 && velocity(at) != 0) out_.notes.push_back({number_, c, velocity(at), gate(at), tick_, 0});
                tick_ += step(at);
            } else if (c == 0x98) {
                // exclusive has already taken the step and moved past the continuations, so the
                // common advance below must be skipped.
                at = exclusive(at);
                continue;
            } else if (c == 0xF7) {
                // A continuation without its start: nothing to send.
            } else if (c == 0xE7) {
                // For this event the gate field holds the tempo ratio.
                tempos_.push_back({tick_, gate(at)});
                tick_ += step(at);
            } else if (c == 0xF9) {
                // The start kept is the event after F9, so jumping back does not open the same
                // repeat again. An inner repeat is opened afresh on each round of the outer one.
                repeats.emplace_back(next, 0);
            } else if (c == 0xF8) {
                if (!repeats.empty()) {
                    auto& [from, left] = repeats.back();
                    // 0 marks a repeat whose end has not been met yet. With a count of 3, left
                    // goes 3, 2 (back), 1 (back), 0 (on), which makes three plays; a count of 0
                    // plays once, like 1.
                    if (left == 0) left = std::max(step(at), 1u);  // the count of plays, the first done
                    if (--left > 0) {
                        at = from;
                        continue;
                    }
                    repeats.pop_back();
                }
            } else if (c == 0xFC) {
                // Inside a replayed measure another FC is passed over, which keeps the recursion
                // one level deep. After the measure the walk goes on behind this FC.
                if (!oneMeasure) play(sameMeasureTarget(at), true);
            } else if (c == 0xFD) {
                // Only the first measure end of track 1 counts; setupMessages takes its tick as
                // the end of the setup.
                if (number_ == 1 && !measureEndSeen_) {
                    measureEndSeen_ = true;
                    out_.firstMeasureEndTick = tick_;
                }
                if (oneMeasure) return;
            } else if (c == 0xFE) {
                // An FE met while replaying a measure ends just that measure, and the outer walk
                // goes on.
                ended_ = !oneMeasure;
                return;
            } else {
                out_.others.push_back({number_, c, tick_, 0});
                tick_ += step(at);  // any other event takes its step
            }
            at = next;
        }
    }

    // The first byte of the measure a same-measure event repeats.
    std::size_t sameMeasureTarget(std::size_t at) const {
        // The shift drops byte 1, leaving bytes 2 and 3 as an offset from the track start, its two
        // low bits cleared. FC 05 2E 01 gives 012Eh, masked to 012Ch = 300, which is 44 + 64 * 4:
        // the event with index 64.
        if (f_.eventSize == 4) return start_ + (number(song_, at + 1, 3) >> 8 & 0xFFFC);
        // Here the gate field counts events, with 30h for the first: 32h gives 46 + 2 * 6 = 58
        // bytes from the track start.
        return start_ + f_.eventsAt + (gate(at) - 0x30) * f_.eventSize;
    }

    // The message from the continuations after the start event, up to its end mark, sent with
    // 83h starting the checksum and 84h standing for it. Returns the event after the last.
    std::size_t exclusive(std::size_t at) {
        PlayedExclusive e{number_, {0xF0}, tick_, 0};
        // Only the start event's step takes time; whatever stands in the step bytes of the
        // continuations is data or ignored.
        const unsigned own = step(at);
        unsigned sum = 0;
        bool ended = false;
        at += f_.eventSize;
        // Stops at the end mark, at the first event that is no continuation, or at the end of the
        // track. Continuations left over after the end mark are skipped by play.
        for (; !ended && at + f_.eventSize <= end_ && code(at) == 0xF7; at += f_.eventSize) {
            for (std::size_t i = 0; i < f_.continuationBytes && !ended; ++i) {
                const std::uint8_t b = static_cast<std::uint8_t>(song_[at + f_.continuationFirst + i]);
                if (b == 0x83) {
                    sum = 0;
                } else if (b == 0x84) {
                    // The value that brings the sum to a multiple of 80h: a sum of C1h gives 3Fh.
                    // The outer remainder turns 80h into 0 when the sum is a multiple already.
                    e.bytes.push_back(static_cast<std::uint8_t>((0x80 - sum % 0x80) % 0x80));
                } else {
                    e.bytes.push_back(b);
                    sum += b;
                    ended = b == 0xF7;
                }
            }
        }
        // A message without its F7 byte is dropped, but its step still passes, so later events
        // keep their time.
        if (ended) out_.exclusives.push_back(std::move(e));
        tick_ += own;
        return at;
    }

    std::string_view song_;
    const Format& f_;
    int number_;
    std::size_t start_, end_;
    Playback& out_;
    std::vector<TempoChange>& tempos_;
    std::uint64_t tick_ = 0;
    std::uint64_t budget_ = 0;
    bool ended_ = false;
    bool measureEndSeen_ = false;
};

// Seconds at a tick, through the tempo changes of every track.
class TempoMap {
public:
    TempoMap(std::vector<TempoChange> changes, unsigned tempo, unsigned timebase)
        : changes_(std::move(changes)), tempo_(tempo), timebase_(timebase) {
        // Stable, so that of several changes on one tick the one added last wins: the later one in
        // a track, or the one from the higher track.
        std::stable_sort(changes_.begin(), changes_.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    }
    double seconds(std::uint64_t tick) const {
        double s = 0;
        std::uint64_t from = 0;
        unsigned ratio = 64;
        for (const TempoChange& c : changes_) {
            // A change on the tick asked for cannot alter the time up to it.
            if (c.tick >= tick) break;
            s += secondsOf(c.tick - from, ratio);
            from = c.tick;
            ratio = c.ratio;
        }
        return s + secondsOf(tick - from, ratio);
    }

private:
    double secondsOf(std::uint64_t ticks, unsigned ratio) const {
        // Ticks over timebase are beats. 96 ticks at timebase 48 and tempo 120 last 1 second with
        // ratio 64, and 2 seconds with ratio 32.
        return static_cast<double>(ticks) * 60.0 * 64 / (double(tempo_) * ratio * timebase_);
    }
    std::vector<TempoChange> changes_;
    unsigned tempo_, timebase_;
};

}  // namespace

// Gives what could be played even when the song is faulty. Notes stay grouped by track in playing
// order, while the other two lists are sorted by tick over all tracks.
Playback playSong(std::string_view song) {
    Playback out;
    const Format* f = nullptr;
    for (const Format* candidate : {&rcp2, &rcp3})
        if (song.substr(0, candidate->signature.size()) == candidate->signature) f = candidate;
    // The size check covers every header field read below, as they all lie before the first track.
    if (!f || song.size() < f->firstTrack) {
        out.wellFormed = false;
        out.fault = "not a song";
        return out;
    }
    out.tempo = number(song, f->tempoAt, f->tempoWidth);
    const unsigned timebase = static_cast<std::uint8_t>(song[f->timebaseLowAt]) +
                              256u * static_cast<std::uint8_t>(song[f->timebaseHighAt]);
    out.timebase = timebase == 0 ? 48 : timebase;
    const unsigned stored = number(song, f->trackCountAt, f->trackCountWidth);
    const unsigned tracks = stored == 0 ? f->zeroTrackCountMeans : stored;

    std::vector<TempoChange> tempos;
    std::size_t at = f->firstTrack;
    for (unsigned t = 1; t <= tracks; ++t) {
        if (at + f->sizeWidth > song.size()) {
            out.wellFormed = false;
            out.fault = "track " + std::to_string(t) + " is cut off";
            break;
        }
        const std::size_t size = number(song, at, f->sizeWidth);
        // The size counts the whole track, its own size field included, so a track must hold at
        // least its header and one event.
        if (size < f->eventsAt + f->eventSize || at + size > song.size()) {
            out.wellFormed = false;
            out.fault = "track " + std::to_string(t) + " has a size past the song";
            break;
        }
        // A missing end event does not stop the run: the size is still good for finding the next
        // track. A later fault replaces the text.
        if (!TrackWalk(song, *f, static_cast<int>(t), at, size, out, tempos).walk()) {
            out.wellFormed = false;
            out.fault = "track " + std::to_string(t) + " has no end event inside its size";
        }
        at += size;
    }
    const TempoMap map(std::move(tempos), out.tempo, out.timebase);
    for (PlayedNote& n : out.notes) n.seconds = map.seconds(n.tick);
    for (PlayedExclusive& e : out.exclusives) e.seconds = map.seconds(e.tick);
    for (PlayedEvent& e : out.others) e.seconds = map.seconds(e.tick);
    std::stable_sort(out.others.begin(), out.others.end(),
                     [](const PlayedEvent& a, const PlayedEvent& b) { return a.tick < b.tick; });
    std::stable_sort(out.exclusives.begin(), out.exclusives.end(),
                     [](const PlayedExclusive& a, const PlayedExclusive& b) { return a.tick < b.tick; });
    out.firstMeasureEndSeconds = map.seconds(out.firstMeasureEndTick);
    return out;
}

// Joins three 7-bit bytes into one running number, so the address after 40 01 7F is 40 02 00. Data
// that runs over a low byte of 7Fh then lands in the right place: 40 01 30 gives 1000B0h.
std::uint32_t sevenBitAddress(std::uint8_t high, std::uint8_t middle, std::uint8_t low) {
    return std::uint32_t{high} << 14 | std::uint32_t{middle} << 7 | low;
}

std::uint32_t cm64Address(std::uint8_t high, std::uint8_t middle, std::uint8_t low) {
    return sevenBitAddress(high, middle, low);
}

namespace {

// What the data-set messages (F0 41 dev model 12 a a a data... sum F7) to one model leave.
ModuleMemory dataSetMemory(const std::vector<PlayedExclusive>& exclusives, std::uint8_t model) {
    ModuleMemory memory;
    for (const PlayedExclusive& e : exclusives) {
        const std::vector<std::uint8_t>& b = e.bytes;
        // Ten bytes is the frame with no data at all. The device byte b[2] is not compared, and
        // messages for other models are passed over without being counted.
        if (b.size() < 10 || b[1] != 0x41 || b[3] != model || b[4] != 0x12) continue;
        unsigned sum = 0;
        // Runs from the address through the checksum and leaves out F7; a good message sums to a
        // multiple of 80h.
        for (std::size_t i = 5; i + 1 < b.size(); ++i) sum += b[i];
        if (sum % 0x80 != 0) {
            ++memory.badChecksums;
            continue;
        }
        const std::uint32_t address = sevenBitAddress(b[5], b[6], b[7]);
        // Leaves out the checksum and F7. Messages apply in list order, so a later one overwrites
        // an earlier one at the same address.
        for (std::size_t i = 8; i + 2 < b.size(); ++i) memory.bytes[address + static_cast<std::uint32_t>(i - 8)] = b[i];
    }
    return memory;
}

// A GS data set to device 10h, its checksum worked out.
std::vector<std::uint8_t> gsDataSet(std::uint8_t high, std::uint8_t middle, std::uint8_t low,
                                    const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> m{0xF0, 0x41, 0x10, 0x42, 0x12, high, middle, low};
    unsigned sum = high + middle + low;
    for (std::uint8_t d : data) {
        m.push_back(d);
        sum += d;
    }
    m.push_back(static_cast<std::uint8_t>((0x80 - sum % 0x80) % 0x80));
    m.push_back(0xF7);
    return m;
}

// Each byte as its high nibble, then its low nibble.
std::vector<std::uint8_t> nibbles(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : bytes) {
        out.push_back(b >> 4);
        out.push_back(b & 0x0F);
    }
    return out;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t to) {
    return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to)};
}

// The GSD file, from the file format.
constexpr std::size_t gsdSize = 0xA71, gsdParts = 0x36, gsdPartSize = 0x7A, gsdReserveAt = 0x79;
// The sizes interlock: 36h + 16 * 7Ah = 7D6h, where the drum maps start. A map holds 82 keys of 4
// bytes (148h) and 4 bytes more that are not read here.
constexpr std::size_t gsdDrums = 0x7D6, gsdDrumMapSize = 0x14C;
// The length is given because the text contains NUL bytes, at the first of which a plain literal
// would end.
constexpr std::string_view gsdHead{"COME ON MUSIC\0GS CONTROL 1.0\0", 29};

// A part's block of 70h bytes as a GS module keeps it, from the part's 7Ah bytes in the file.
std::vector<std::uint8_t> partBlock(std::string_view entry) {
    const auto p = [&](std::size_t k) { return static_cast<std::uint8_t>(entry[k]); };
    // Bytes 18h and 19h are not filled below and stay 0.
    std::vector<std::uint8_t> b(0x70, 0);
    b[0x00] = p(0x00);
    b[0x01] = p(0x01);
    for (unsigned k = 0; k < 8; ++k) {  // the receive switches, one bit each, the first on top
        b[0x02] |= static_cast<std::uint8_t>((p(0x03 + k) & 1) << (7 - k));
        b[0x03] |= static_cast<std::uint8_t>((p(0x0B + k) & 1) << (7 - k));
    }
    b[0x04] = p(0x02);
    // Four fields in one byte: bit 7 from 13h, bits 6-5 from 15h, bit 4 set when 15h is not 0,
    // bits 1-0 from 14h. With 13h = 1, 15h = 2 and 14h = 1 this is 80h + 40h + 10h + 01h = D1h.
    b[0x05] = static_cast<std::uint8_t>((p(0x13) & 1) << 7 | (p(0x15) & 3) << 5 | (p(0x15) != 0) << 4 | (p(0x14) & 3));
    b[0x06] = p(0x16);
    b[0x07] = static_cast<std::uint8_t>((p(0x17) & 0x0F) << 4 | (p(0x18) & 0x0F));
    b[0x08] = p(0x19);
    // The file keeps the next values in another order: 1Ah to 1Ch go in backwards.
    b[0x09] = p(0x1C);
    b[0x0A] = p(0x1B);
    b[0x0B] = p(0x1A);
    b[0x0C] = p(0x1D);
    b[0x0D] = p(0x1E);
    for (unsigned k = 0; k < 10; ++k) b[0x0E + k] = p(0x21 + k);
    for (unsigned k = 0; k < 12; ++k) b[0x1A + k] = p(0x2B + k);
    b[0x26] = p(0x1F);
    b[0x27] = p(0x20);
    for (unsigned c = 0; c < 6; ++c) {
        // Each of the six groups is 11 bytes in the file and 12 in the block. The last ends at
        // 78h, just before the reserve byte, which gsdMessages sends on its own.
        const std::size_t to = 0x28 + 12 * c, from = 0x37 + 11 * c;
        for (unsigned k = 0; k < 3; ++k) b[to + k] = p(from + k);
        // The byte the file does not have: 40h for the third and fourth group, 0 for the others.
        b[to + 3] = (c == 2 || c == 3) ? 0x40 : 0x00;
        for (unsigned k = 0; k < 8; ++k) b[to + 4 + k] = p(from + 3 + k);
    }
    return b;
}

}  // namespace

ModuleMemory cm64Memory(const std::vector<PlayedExclusive>& exclusives) { return dataSetMemory(exclusives, 0x16); }

ModuleMemory gsMemory(const std::vector<PlayedExclusive>& exclusives) { return dataSetMemory(exclusives, 0x42); }

// Returns 52 messages: 4 for the common settings, 2 for each of 16 parts, and 8 for each of 2 drum
// maps. Throws when the size or the head is wrong, so the fixed offsets below stay inside the
// file.
std::vector<std::vector<std::uint8_t>> gsdMessages(std::string_view file) {
    if (file.size() != gsdSize || file.substr(0, gsdHead.size()) != gsdHead)
        throw std::invalid_argument("not a GSD file of 2,673 bytes");
    const auto run = [&](std::size_t from, std::size_t count) {
        return std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(from),
                                         file.begin() + static_cast<std::ptrdiff_t>(from + count));
    };
    const auto entry = [&](unsigned e) { return file.substr(gsdParts + e * gsdPartSize, gsdPartSize); };
    std::vector<std::vector<std::uint8_t>> out;
    out.push_back(gsDataSet(0x40, 0x00, 0x00, run(0x20, 7)));
    std::vector<std::uint8_t> reserve;
    // Lists file entries by their place in the message, whereas blockOf below gives the place for
    // each file entry; the two are inverse to each other.
    constexpr std::array<unsigned, 16> reserveOrder{9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
    for (unsigned e : reserveOrder)  // part 10 first
        reserve.push_back(static_cast<std::uint8_t>(entry(e)[gsdReserveAt]));
    out.push_back(gsDataSet(0x40, 0x01, 0x10, reserve));
    out.push_back(gsDataSet(0x40, 0x01, 0x30, run(0x27, 7)));
    out.push_back(gsDataSet(0x40, 0x01, 0x38, run(0x2E, 8)));
    // The module keeps part 10's block first, then parts 1-9, then 11-16.
    constexpr std::array<unsigned, 16> blockOf{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 14, 15};
    for (unsigned e = 0; e < 16; ++e) {
        const std::vector<std::uint8_t> n = nibbles(partBlock(entry(e)));
        // A block is 70h bytes, so E0h nibbles, counted in 7-bit addresses. Entry 0 has block 1:
        // 90h + E0h = 170h, sent as high 02h, low 70h. Entry 9 has block 0: 90h, sent as 01h, 10h.
        const unsigned a = 0x90 + 0xE0 * blockOf[e];
        const auto high = static_cast<std::uint8_t>(a >> 7), low = static_cast<std::uint8_t>(a & 0x7F);
        out.push_back(gsDataSet(0x48, high, low, slice(n, 0, 128)));
        // The first message carries 128 nibbles, exactly one step of the middle address byte, so
        // the remaining 96 follow at high + 1 with the same low byte.
        out.push_back(gsDataSet(0x48, static_cast<std::uint8_t>(high + 1), low, slice(n, 128, 224)));
    }
    constexpr std::array<std::uint8_t, 4> firstHalf{0x2, 0x6, 0x8, 0xA}, secondHalf{0x3, 0x7, 0x9, 0xB};
    for (unsigned m = 0; m < 2; ++m)
        for (unsigned q = 0; q < 4; ++q) {  // level, pan, reverb, chorus
            // Keys outside 27 to 108 have no entry in the file and are sent as 0.
            std::vector<std::uint8_t> notes(128, 0);
            for (unsigned key = 27; key <= 108; ++key)
                notes[key] = static_cast<std::uint8_t>(file[gsdDrums + m * gsdDrumMapSize + (key - 27) * 4 + q]);
            const std::vector<std::uint8_t> n = nibbles(notes);
            // As nibbles the 128 keys fill two messages: keys 0 to 63 here, 64 to 127 in the next.
            // The map number is the high nibble of the middle address byte.
            out.push_back(gsDataSet(0x49, static_cast<std::uint8_t>(m << 4 | firstHalf[q]), 0x00, slice(n, 0, 128)));
            out.push_back(gsDataSet(0x49, static_cast<std::uint8_t>(m << 4 | secondHalf[q]), 0x00, slice(n, 128, 256)));
        }
    return out;
}

// The messages take the same way as played ones, checksum test included. Track and time are 0
// because the memory picture does not use them.
ModuleMemory gsdMemory(std::string_view gsdFile) {
    std::vector<PlayedExclusive> sent;
    for (std::vector<std::uint8_t>& m : gsdMessages(gsdFile)) sent.push_back(PlayedExclusive{0, std::move(m), 0, 0});
    return gsMemory(sent);
}

std::vector<PlayedExclusive> setupMessages(const Playback& p) {
    std::vector<PlayedExclusive> setup;
    // Strictly before the measure end: a message on that very tick belongs to the music. The tick
    // order of playSong is kept, which matters where messages overwrite each other.
    for (const PlayedExclusive& e : p.exclusives)
        if (e.tick < p.firstMeasureEndTick) setup.push_back(e);
    return setup;
}

}  // namespace noza::test
