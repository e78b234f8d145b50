#include "formats/event_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace noza {
namespace {

// Event by event, as a reader of the format would look: the first event from `offset` whose
// first byte is one of the codes, else the first that does not end by `end`.
std::uint64_t lookedAtOneByOne(const std::vector<std::uint8_t>& events, std::uint32_t eventSize, std::uint8_t a,
                               std::uint8_t b, std::uint64_t offset, std::uint64_t end) {
    for (; offset + eventSize <= end; offset += eventSize)
        if (events[offset] == a || events[offset] == b) return offset;
    return offset;
}

// Tracks of both song formats' event sizes, and of sizes no stretch is made of, whose bytes are
// mostly the two codes: a code in an event's other bytes must be passed over, one at an event's
// first byte found wherever it lies in a stretch, and the search ends on whole events.
// Both ways of comparing: codes a bit apart (FCh, FEh), and codes further apart (FDh, FEh).
TEST(EventCodeSearch, FindsWhatAnEventByEventWalkFinds) {
    std::mt19937 random(2026);
    for (const auto& [a, b] : {std::pair<std::uint8_t, std::uint8_t>{0xFC, 0xFE}, {0xFD, 0xFE}})
    for (const std::uint32_t eventSize : {4u, 6u, 1u, 5u, 8u, 24u}) {
        const EventCodeSearch search(eventSize, a, b);
        for (int round = 0; round < 400; ++round) {
            std::vector<std::uint8_t> events(std::uniform_int_distribution<std::size_t>(0, 400)(random));
            // Codes rarely at first, so that long runs are passed, then often.
            const int rarity = round % 2 == 0 ? 200 : 6;
            for (std::uint8_t& byte : events) {
                const int pick = std::uniform_int_distribution<int>(0, rarity)(random);
                byte = pick == 0 ? 0xFC : pick == 1 ? 0xFE : static_cast<std::uint8_t>(pick % 2 == 0 ? 0xFD : 0x3C);
            }
            const std::uint64_t end = std::uniform_int_distribution<std::size_t>(0, events.size())(random);
            for (std::uint64_t offset = 0; offset <= end; offset += eventSize) {
                ASSERT_EQ(search.next(events.data(), offset, end), lookedAtOneByOne(events, eventSize, a, b, offset, end))
                    << std::hex << int{a} << " and " << int{b} << std::dec << ", event size " << eventSize << ", offset " << offset << ", end " << end << ", round " << round;
            }
        }
    }
}

}  // namespace
}  // namespace noza
