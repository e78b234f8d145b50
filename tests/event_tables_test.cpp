/*
 * Checks the fixed event lists against exact record counts and bytes. The lists are cut at their
 * end mark by recordCount and eventsToWrite, then flattened in one of two ways: bytesOf keeps
 * whole four-byte records, while messageOf keeps only the message bytes they carry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/event_tables.h"
#include "formats/cm64_area_table.h"

namespace noza {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The records as RCP 2.0 stores them: code, step, gate, velocity.
Bytes bytesOf(std::span<const EventValues> events) {
    Bytes out;
    for (const EventValues& e : events)
        out.insert(out.end(), {e.code, static_cast<std::uint8_t>(e.step), static_cast<std::uint8_t>(e.gate), e.velocity});
    return out;
}

// The stored message an exclusive start and its continuation records carry.
Bytes messageOf(std::span<const EventValues> events) {
    // The start record adds no bytes, and the span must not be empty. A continuation gives two,
    // gate then velocity, so 7 records make a 12-byte message.
    EXPECT_EQ(events.front().code, rcp::eventCode::exclusiveStart);
    Bytes message;
    for (const EventValues& e : events.subspan(1)) {
        EXPECT_EQ(e.code, rcp::eventCode::exclusiveContinuation);
        EXPECT_EQ(e.step, 0u);
        message.insert(message.end(), {static_cast<std::uint8_t>(e.gate), e.velocity});
    }
    return message;
}

Bytes concat(Bytes a, const std::string& text, Bytes b) {
    a.insert(a.end(), text.begin(), text.end());
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(EventTables, CountsComeFromTheEndMark) {
    struct Case {
        const char* name;
        std::span<const EventValues> table;
        std::size_t records;
    };
    const Case cases[] = {{"GsSetupEvents", GsSetupEvents, 21}, {"Cm64ResetEvents", Cm64ResetEvents, 7},
                          {"LaBankEvents", LaBankEvents, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordCount(c.table), c.records);
        EXPECT_EQ(bytesOf(eventsToWrite(c.table)).size(), c.records * 4);
        // The table itself also holds the end mark, one record more than is written.
        ASSERT_EQ(c.table.size(), c.records + 1);
        EXPECT_EQ(bytesOf(c.table.last(1)), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    }
    // The first record that starts with FFh ends the list, whatever follows it.
    const EventValues table[] = {{0xFD, 0, 0, 0}, {0xFF, 0, 0, 0}, {0xFD, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}};
    // Only the code decides: the second record ends the list although its other bytes are 0.
    EXPECT_EQ(recordCount(table), 1u);
}

TEST(EventTables, GsSetupIsTheDisplayTextAndMasterVolumeZero) {
    const auto events = eventsToWrite(GsSetupEvents);
    ASSERT_EQ(events.size(), 21u);
    // 14 records carry 13 x 2 = 26 bytes: 8 before the text, 16 of text, 2 after. The other 7
    // records are the volume message.
    const auto displayText = events.first(14);
    const auto masterVolume = events.subspan(14);
    EXPECT_EQ(messageOf(displayText),
              concat({0x41, 0x10, 0x45, 0x12, 0x83, 0x10, 0x00, 0x00}, "  --- NOZA ---  ", {0x84, 0xF7}));
    EXPECT_EQ(bytesOf(masterVolume), (Bytes{0x98, 0x00, 0x00, 0x00, 0xF7, 0x00, 0x41, 0x10, 0xF7, 0x00, 0x42, 0x12,
                                            0xF7, 0x00, 0x83, 0x40, 0xF7, 0x00, 0x00, 0x04, 0xF7, 0x00, 0x00, 0x84,
                                            0xF7, 0x00, 0xF7, 0xF7}));
}

TEST(EventTables, Cm64ResetAndLaBank) {
    // Eleven bytes up to the first F7h are an odd number, so a second F7h fills the last pair.
    EXPECT_EQ(messageOf(eventsToWrite(Cm64ResetEvents)),
              (Bytes{0x41, 0x10, 0x16, 0x12, 0x83, 0x7F, 0x00, 0x00, 0x00, 0x84, 0xF7, 0xF7}));
    EXPECT_EQ(bytesOf(eventsToWrite(LaBankEvents)), (Bytes{rcp::eventCode::bankProgram, 0x00, 0x00, 0x7F}));
}

}  // namespace
}  // namespace noza
