#include <gtest/gtest.h>

#include <vector>

#include "formats/rcp_layout.h"
#include "formats/song_layout.h"

namespace noza {
namespace {

// The header's counts as RCP 2.0 keeps them: a track count of 0 is 18, a timebase of 0 is 48.
TEST(RcpLayout, ZeroTrackCountAndTimebaseMeanTheClassicValues) {
    std::vector<std::uint8_t> header(rcp::headerSize);
    const std::pair<std::uint8_t, std::uint32_t> tracks[] = {{0, 18}, {1, 1}, {18, 18}, {36, 36}, {255, 255}};
    for (const auto& [stored, count] : tracks) {
        header[rcp::trackCount.offset] = stored;
        EXPECT_EQ(rcp2Layout.tracks(header), count) << int(stored);
    }
    const std::pair<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t> timebases[] = {
        {{0, 0}, 48}, {{0x30, 0}, 48}, {{0xE0, 0x01}, 480}, {{0xFF, 0xFF}, 65535}};
    for (const auto& [bytes, timebase] : timebases) {
        header[rcp::timebaseLow.offset] = bytes.first;
        header[rcp::timebaseHigh.offset] = bytes.second;
        EXPECT_EQ(rcp2Layout.timebase(header), timebase) << timebase;
    }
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

// A same-measure event moved on by one measure and by the bytes put in front of the track's own
// events, as the conversion moves it: the measure number carries into byte 2 without disturbing
// the offset bits there, and a move past what the fields hold is refused.
TEST(RcpLayout, SameMeasureEventsMoveOnByAMeasureAndTheBytesInFront) {
    struct Case {
        std::vector<std::uint8_t> in;
        std::uint32_t insertedBytes;
        std::vector<std::uint8_t> out;  // empty: the moved target does not fit
    } cases[] = {
        {{0xFC, 0x0A, 0x30, 0x01}, 24, {0xFC, 0x0B, 0x48, 0x01}},
        {{0xFC, 0xFF, 0x01, 0x02}, 24, {0xFC, 0x00, 0x1A, 0x02}},
        {{0xFC, 0x05, 0x2C, 0x00}, 47376, {0xFC, 0x06, 0x3C, 0xB9}},
        {{0xFC, 0x10, 0x58, 0x02}, 8, {0xFC, 0x11, 0x60, 0x02}},
        {{0xFC, 0xFD, 0xEF, 0x46}, 0xB910, {0xFC, 0xFE, 0xFF, 0xFF}},
        {{0xFC, 0xFF, 0x03, 0x00}, 0, {}},            // measure 1023 has no measure after it
        {{0xFC, 0x05, 0xF0, 0x46}, 0xB910, {}},       // an offset past FFFFh
    };
    for (const Case& c : cases) {
        const SameMeasureFields old = rcp2Layout.targetOf(c.in);
        const SameMeasureFields moved{old.measureNumber + 1, old.offsetAddress + c.insertedBytes};
        EXPECT_EQ(rcp2Layout.fits(moved), !c.out.empty()) << c.insertedBytes;
        if (c.out.empty()) continue;
        std::vector<std::uint8_t> written = c.in;
        rcp2Layout.putTarget(written, moved);
        EXPECT_EQ(written, c.out) << c.insertedBytes;
    }
}

}  // namespace
}  // namespace noza
