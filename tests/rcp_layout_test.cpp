#include <gtest/gtest.h>

#include "convert/inserted_events.h"
#include "formats/rcp_layout.h"

namespace noza {
namespace {

TEST(RcpLayout, TrackCountByteZeroMeansEighteen) {
    const std::pair<std::uint8_t, std::uint32_t> cases[] = {{0, 18}, {1, 1}, {18, 18}, {36, 36}, {255, 255}};
    for (const auto& [stored, tracks] : cases) EXPECT_EQ(rcp::trackCountFromByte(stored), tracks) << int(stored);
}

TEST(RcpLayout, TimebaseZeroMeansFortyEight) {
    EXPECT_EQ(rcp::timebaseFromBytes(0, 0), 48u);
    EXPECT_EQ(rcp::timebaseFromBytes(0x30, 0), 48u);
    EXPECT_EQ(rcp::timebaseFromBytes(0xE0, 0x01), 480u);
    EXPECT_EQ(rcp::timebaseFromBytes(0xFF, 0xFF), 65535u);
}

TEST(RcpLayout, FixedPositionsInTheFile) {
    EXPECT_EQ(rcp::magic.offset, 0u);
    EXPECT_EQ(rcp::title.end(), 0x060u);
    EXPECT_EQ(rcp::tempo.offset, 0x1C1u);
    EXPECT_EQ(rcp::timebaseLow.offset, 0x1C0u);
    EXPECT_EQ(rcp::timebaseHigh.offset, 0x1E7u);
    EXPECT_EQ(rcp::cm6FileName.offset, 0x1C6u);
    EXPECT_EQ(rcp::cm6FileName.end(), 0x1D2u);
    // The header pass copies the header up to and including the track count.
    EXPECT_EQ(rcp::trackCount.end(), 487u);

    // Track 1: size at 1414-1415, memo at 1422-1457, first event at 1458.
    const std::uint32_t track1 = rcp::firstTrackOffset;
    EXPECT_EQ(track1 + rcp::trackSize.offset, 1414u);
    EXPECT_EQ(track1 + rcp::trackSize.end() - 1, 1415u);
    EXPECT_EQ(track1 + rcp::trackMemo.offset, 1422u);
    EXPECT_EQ(track1 + rcp::trackMemo.end() - 1, 1457u);
    EXPECT_EQ(track1 + rcp::trackEventsOffset, 1458u);
    EXPECT_EQ(rcp::emptyTrackSize, 0x30u);
}

// Bytes 1 to 3 of a same-measure event, and the event after the measure in front moved it on
// by one measure and by the bytes put in front of the track's own events.
TEST(RcpLayout, SameMeasureFieldsDecodeAndEncode) {
    struct Case {
        RcpEvent in;
        std::uint32_t insertedBytes;
        SameMeasureFields old;
        RcpEvent out;
    };
    const Case cases[] = {
        {{0xFC, 0x0A, 0x30, 0x01}, 24, {0x00A, 0x0130}, {0xFC, 0x0B, 0x48, 0x01}},
        // The measure number carries into byte 2 without disturbing the offset bits there.
        {{0xFC, 0xFF, 0x01, 0x02}, 24, {0x1FF, 0x0200}, {0xFC, 0x00, 0x1A, 0x02}},
        {{0xFC, 0x05, 0x2C, 0x00}, 47376, {0x005, 0x002C}, {0xFC, 0x06, 0x3C, 0xB9}},
        {{0xFC, 0x10, 0x58, 0x02}, 8, {0x010, 0x0258}, {0xFC, 0x11, 0x60, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insertedBytes);
        EXPECT_EQ(sameMeasureFields(c.in), c.old);
        EXPECT_EQ(sameMeasureEvent(c.old), c.in);
        EXPECT_EQ(movedSameMeasure(c.in, c.insertedBytes), c.out);
    }
    // Moved past what its fields hold: measure 1023 or an offset beyond FFFFh.
    EXPECT_FALSE(movedSameMeasure({0xFC, 0xFF, 0x03, 0x00}, 0).has_value());
    EXPECT_FALSE(movedSameMeasure({0xFC, 0x05, 0xF0, 0x46}, 0xB910).has_value());
    EXPECT_EQ(movedSameMeasure({0xFC, 0xFD, 0xEF, 0x46}, 0xB910), (RcpEvent{0xFC, 0xFE, 0xFF, 0xFF}));
}

TEST(RcpLayout, SameMeasureFieldsThatDoNotFitAreNeverEncoded) {
    EXPECT_EQ(sameMeasureEvent({1023, 0xFFFC}), (RcpEvent{0xFC, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(sameMeasureEvent({0, 0}), (RcpEvent{0xFC, 0x00, 0x00, 0x00}));
    const SameMeasureFields refused[] = {{1024, 0x0100}, {5, 0x10000}, {5, 0x0102}};
    for (const SameMeasureFields& f : refused) {
        EXPECT_FALSE(fitsSameMeasureEvent(f)) << f.measureNumber << " " << f.offsetAddress;
        EXPECT_FALSE(sameMeasureEvent(f).has_value());
    }
}

}  // namespace
}  // namespace noza
