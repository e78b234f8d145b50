#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace noza {

// Looks through a track's events for those whose code is one of two (a same-measure event, the
// end of the track): nearly every event is neither, so the events are passed a stretch at a time,
// sixteen bytes compared with both codes at once and only the events' first bytes counted. A
// stretch holds whole events, as many as fit in 64 bytes; an event size of which no such
// stretch can be made is looked at event by event.
class EventCodeSearch {
public:
    EventCodeSearch(std::uint32_t eventSize, std::uint8_t first, std::uint8_t second)
        : eventSize_(eventSize), first_(first), second_(second) {
        const std::size_t whole = eventSize == 0 ? 0 : std::lcm(std::size_t{eventSize}, sizeof(Lanes));
        if (whole == 0 || whole > stretchRoom) return;
        stretch_ = stretchRoom / whole * whole;
        for (std::size_t i = 0; i < stretch_; i += eventSize) codeBytes_[i / sizeof(Lanes)][i % sizeof(Lanes)] = 0xFF;
        // Two codes that differ in one bit only (FCh and FEh) are told by one comparison, that
        // bit set in both.
        const std::uint8_t apart = first ^ second;
        oneComparison_ = std::has_single_bit(apart);
        for (std::size_t i = 0; i < sizeof(Lanes); ++i) {
            firstLanes_[i] = oneComparison_ ? first | apart : first;
            secondLanes_[i] = oneComparison_ ? apart : second;
        }
    }

    // From the event at `offset` on, the offset of the first whose code is one of the two; where
    // there is none, the offset of the first event that does not end by `end`.
    std::uint64_t next(const std::uint8_t* events, std::uint64_t offset, std::uint64_t end) const {
        if (stretch_ != 0) {
            for (; offset + stretchRoom <= end; offset += stretch_) {
                // The processor's own look-ahead stops at the end of each 4 KB page, and a song
                // read for the first time comes from memory: the bytes a page on are asked for
                // now, so that they are at hand when the search gets there. Only an address is
                // worked out, never a byte read.
                const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(events) + offset + lookAhead;
                __builtin_prefetch(reinterpret_cast<const void*>(ahead));
                const std::size_t found = firstFound(events + offset);
                if (found < stretch_) return offset + found;
            }
        }
        while (offset + eventSize_ <= end && events[offset] != first_ && events[offset] != second_) offset += eventSize_;
        return offset;
    }

private:
    using Lanes = std::uint8_t __attribute__((vector_size(16)));
    static constexpr std::size_t stretchRoom = 4 * sizeof(Lanes);
    static constexpr std::uintptr_t lookAhead = 4096;

    // Where in the stretch at `bytes` the first event with either code begins; the stretch's
    // size when none does. The bytes of the 64 past the stretch are read and not counted.
    std::size_t firstFound(const std::uint8_t* bytes) const {
        const auto foundIn = [&](std::size_t v) {
            Lanes lanes;
            std::memcpy(&lanes, bytes + v * sizeof(Lanes), sizeof(Lanes));
            const auto either = oneComparison_ ? (lanes | secondLanes_) == firstLanes_
                                               : (lanes == firstLanes_) | (lanes == secondLanes_);
            return reinterpret_cast<Lanes>(either) & codeBytes_[v];
        };
        const std::array<Lanes, 4> found{foundIn(0), foundIn(1), foundIn(2), foundIn(3)};
        // Nearly always none: told by one look at all four.
        const Lanes any = found[0] | found[1] | found[2] | found[3];
        std::uint64_t halves[2];
        std::memcpy(halves, &any, sizeof halves);
        if ((halves[0] | halves[1]) == 0) return stretch_;
        std::array<std::uint64_t, 8> words;
        std::memcpy(words.data(), found.data(), sizeof words);
        std::size_t w = 0;
        while (words[w] == 0) ++w;
        // The first byte of a word in memory is its lowest on a little-endian machine.
        const int zeros = std::endian::native == std::endian::little ? std::countr_zero(words[w]) : std::countl_zero(words[w]);
        return w * sizeof(std::uint64_t) + static_cast<std::size_t>(zeros) / 8;
    }

    std::uint32_t eventSize_;
    std::uint8_t first_, second_;
    std::size_t stretch_ = 0;
    bool oneComparison_ = false;
    Lanes firstLanes_{}, secondLanes_{};  // with one comparison: both codes with their bit apart, and that bit
    std::array<Lanes, 4> codeBytes_{};  // FFh where an event's first byte lies in the stretch
};

}  // namespace noza
