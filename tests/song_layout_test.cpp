// The description of a song format that the conversion's plan and writer work from: RCP 2.0 as
// the format's documents give it, the rules every layout must keep, and a plan made for a layout
// of wider track sizes, which the plan must follow rather than RCP 2.0's own numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conversion_plan.h"
#include "formats/song_layout.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using rcp::Field;

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

TEST(SongLayout, Rcp2AsDocumented) {
    const SongLayout& l = rcp2Layout;
    EXPECT_EQ(l.signature, "RCM-PC98V2.0(C)COME ON MUSIC");
    const std::pair<Field, Field> fields[] = {
        {l.title, {0x20, 64}},         {l.tempo, {0x1C1, 1}},      {l.timebaseLow, {0x1C0, 1}},
        {l.timebaseHigh, {0x1E7, 1}},  {l.cm6FileName, {0x1C6, 12}}, {l.trackCount, {0x1E6, 1}},
        {l.trackSize, {0, 2}},         {l.trackPlayback, {4, 4}},  {l.trackMemo, {8, 36}},
        {l.gsdFileNames[0], {0x1D6, 16}}, {l.gsdFileNames[1], {0, 0}},
    };
    for (const auto& [actual, documented] : fields) {
        EXPECT_EQ(actual.offset, documented.offset);
        EXPECT_EQ(actual.width, documented.width) << "at " << documented.offset;
    }
    EXPECT_EQ(l.headerSize, 1414u);
    EXPECT_EQ(l.trackHeaderSize, 44u);
    EXPECT_EQ(l.eventSize, 4u);
    EXPECT_EQ(l.emptyTrackSize(), 48u);
    EXPECT_EQ(l.largestTrackSize(), 0xFFFFu);
    EXPECT_EQ(l.trackMuteBit, 0x01);
    EXPECT_EQ(l.endOfTrackCode, 0xFE);
    EXPECT_EQ(l.sameMeasureCode, 0xFC);
    EXPECT_EQ(l.exclusiveContinuation.code, 0xF7);
    EXPECT_EQ(l.exclusiveContinuation.firstDataByte, 2u);
    EXPECT_EQ(l.exclusiveContinuation.dataBytes, 2u);
}

// What the plan and the writer rely on in any layout: the header's fields after the signature,
// inside the header and apart from each other (the header is copied in the order of its bytes);
// the track header's fields one after another inside it; an event's values, the targets and the
// continuation data inside an event.
TEST(SongLayout, EveryLayoutKeepsItsFieldsInOrderAndInside) {
    for (const SongLayout* layout : songLayouts) {
        const SongLayout& l = *layout;
        SCOPED_TRACE(std::string(l.signature));
        const Field header[] = {l.title, l.tempo, l.cm6FileName, l.trackCount, l.timebaseLow, l.timebaseHigh};
        for (Field f : header) {
            EXPECT_LE(l.signature.size(), f.offset);
            EXPECT_LE(f.end(), l.headerSize);
            for (Field g : header) {
                if (f.offset != g.offset) {
                    EXPECT_TRUE(f.end() <= g.offset || g.end() <= f.offset) << f.offset;
                }
            }
        }
        for (Field f : {l.timebaseLow, l.timebaseHigh}) EXPECT_LE(f.end(), l.headerSize);
        EXPECT_EQ(l.trackSize.offset, 0u);
        EXPECT_LE(l.trackSize.end(), l.trackPlayback.offset);
        EXPECT_LE(l.trackPlayback.end(), l.trackMemo.offset);
        EXPECT_LE(l.trackMemo.end(), l.trackHeaderSize);
        EXPECT_LE(l.sameMeasureTarget.firstByte + l.sameMeasureTarget.bytes, l.eventSize);
        EXPECT_GE(l.sameMeasureTarget.firstByte, 1u);  // the event code stays
        EXPECT_LE(l.exclusiveContinuation.firstDataByte + l.exclusiveContinuation.dataBytes, l.eventSize);
        EXPECT_GE(l.exclusiveContinuation.firstDataByte, 1u);
        const SongLayout::EventFields& e = l.eventFields;
        EXPECT_EQ(e.code.offset, 0u);
        for (Field f : {e.code, e.velocity, e.step, e.gate}) EXPECT_LE(f.end(), l.eventSize);
    }
}

TEST(SongLayout, Rcp3AsDocumented) {
    const SongLayout& l = rcp3Layout;
    EXPECT_EQ(l.signature, std::string_view("COME ON MUSIC RECOMPOSER RCP3.0\0", 32));
    const std::pair<Field, Field> fields[] = {
        {l.title, {0x20, 128}},        {l.tempo, {0x20C, 2}},       {l.timebaseLow, {0x20A, 1}},
        {l.timebaseHigh, {0x20B, 1}},  {l.cm6FileName, {0x2B8, 16}}, {l.trackCount, {0x208, 2}},
        {l.trackSize, {0, 4}},         {l.trackPlayback, {6, 4}},   {l.trackMemo, {10, 36}},
        {l.gsdFileNames[0], {0x298, 16}}, {l.gsdFileNames[1], {0x2A8, 16}},
    };
    for (const auto& [actual, documented] : fields) {
        EXPECT_EQ(actual.offset, documented.offset);
        EXPECT_EQ(actual.width, documented.width) << "at " << documented.offset;
    }
    EXPECT_EQ(l.headerSize, 0xC98u);
    EXPECT_EQ(l.trackHeaderSize, 46u);
    EXPECT_EQ(l.eventSize, 6u);
    EXPECT_EQ(l.emptyTrackSize(), 52u);
    EXPECT_EQ(l.largestTrackSize(), 0xFFFFFFFFu);
    EXPECT_EQ(l.largestStep(), 0xFFFFu);
    EXPECT_EQ(l.largestGate(), 0xFFFFu);
    EXPECT_FALSE(l.setupInEmptyTrack);
    EXPECT_TRUE(rcp2Layout.setupInEmptyTrack);
    EXPECT_EQ(l.exclusiveContinuation.code, 0xF7);
    EXPECT_EQ(l.exclusiveContinuation.firstDataByte, 1u);
    EXPECT_EQ(l.exclusiveContinuation.dataBytes, 5u);
}

// An event's values in each layout's bytes: RCP 2.0 command, step, gate, velocity; RCP 3.0 code,
// velocity, step and gate of 16 bits.
TEST(SongLayout, EventValuesInEachLayout) {
    struct Case {
        const SongLayout* layout;
        EventValues values;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {&rcp2Layout, {0xE7, 0x00, 0x00, 0x41}, {0xE7, 0x00, 0x41, 0x00}},
        {&rcp2Layout, {0x3C, 0x40, 0xC0, 0x00}, {0x3C, 0xC0, 0x00, 0x40}},
        {&rcp3Layout, {0xE7, 0x00, 0x00, 0x1E01}, {0xE7, 0x00, 0x00, 0x00, 0x01, 0x1E}},
        {&rcp3Layout, {0x3C, 0x40, 0x0320, 0x00}, {0x3C, 0x40, 0x20, 0x03, 0x00, 0x00}},
        {&rcp3Layout, {0xE2, 0x7F, 0, 0}, {0xE2, 0x7F, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> written(c.layout->eventSize, 0xAA);
        c.layout->putEvent(written, c.values);
        EXPECT_EQ(written, c.bytes) << c.layout->signature;
        EXPECT_EQ(c.layout->eventValues(c.bytes), c.values) << c.layout->signature;
    }
}

// RCP 3.0 keeps the measure in the step field and the target in the gate field, each 16 bits;
// the target counts events, six bytes each.
TEST(SongLayout, Rcp3SameMeasureTargets) {
    const std::vector<std::uint8_t> event{0xFC, 0x00, 0x02, 0x01, 0x31, 0x00};
    const SameMeasureFields target = rcp3Layout.targetOf(event);
    EXPECT_EQ(target, (SameMeasureFields{0x0102, 0x31}));
    std::vector<std::uint8_t> written(event);
    rcp3Layout.putTarget(written, {0xFFFF, 0xFFFE});
    EXPECT_EQ(written, (std::vector<std::uint8_t>{0xFC, 0x00, 0xFF, 0xFF, 0xFE, 0xFF}));
    EXPECT_TRUE(rcp3Layout.fits({0xFFFF, 0xFFFF}));
    EXPECT_TRUE(rcp3Layout.fits({0, 0x31}));  // any number of events, not a multiple of anything
    EXPECT_FALSE(rcp3Layout.fits({0x10000, 0x30}));
    EXPECT_FALSE(rcp3Layout.fits({1, 0x10000}));
    EXPECT_EQ(rcp3Layout.sameMeasureTarget.bytesPerUnit, 6u);
    EXPECT_EQ(rcp2Layout.sameMeasureTarget.bytesPerUnit, 1u);
}

TEST(SongLayout, NumbersAreStoredLowByteFirst) {
    const std::vector<std::uint8_t> bytes{0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_EQ(SongLayout::number(bytes, 0, {0, 2}), 0x3412u);
    EXPECT_EQ(SongLayout::number(bytes, 1, {0, 4}), 0x9A785634u);
    EXPECT_EQ(SongLayout::number(bytes, 2, {1, 1}), 0x78u);
    std::vector<std::uint8_t> out(5, 0xEE);
    SongLayout::putNumber(out, {1, 3}, 0xABCDEF);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xEE, 0xEF, 0xCD, 0xAB, 0xEE}));
    const std::vector<std::uint8_t> header = bytesOf(build::buildSong({}));
    EXPECT_EQ(rcp2Layout.timebase(header), 48u);
}

// RCP 2.0 keeps the target in bytes 1 to 3 as offset * 256 + measure: 10 bits of measure, an
// offset of 16 bits that is a multiple of 4.
TEST(SongLayout, Rcp2SameMeasureTargets) {
    struct Case {
        std::vector<std::uint8_t> event;
        std::uint32_t measure, offset;
    } cases[] = {
        {{0xFC, 0x05, 0x2C, 0x00}, 5, 0x2C},      {{0xFC, 0x0A, 0x30, 0x01}, 0x0A, 0x130},
        {{0xFC, 0xFF, 0x03, 0x00}, 1023, 0},       {{0xFC, 0xFF, 0xFF, 0xFF}, 1023, 0xFFFC},
        {{0xFC, 0x10, 0x58, 0x02}, 0x10, 0x258},   {{0xFC, 0x00, 0x00, 0x00}, 0, 0},
    };
    for (const Case& c : cases) {
        const SameMeasureFields target = rcp2Layout.targetOf(c.event);
        EXPECT_EQ(target.measureNumber, c.measure);
        EXPECT_EQ(target.offsetAddress, c.offset);
        EXPECT_TRUE(rcp2Layout.fits(target));
        std::vector<std::uint8_t> written{0xFC, 0xAA, 0xBB, 0xCC};
        rcp2Layout.putTarget(written, target);
        EXPECT_EQ(written, c.event) << c.measure << " " << c.offset;
    }
    for (SameMeasureFields f : {SameMeasureFields{1024, 0}, SameMeasureFields{0, 0x10000}, SameMeasureFields{0, 2},
                                SameMeasureFields{5, 0xFFFE}})
        EXPECT_FALSE(rcp2Layout.fits(f)) << f.measureNumber << " " << f.offsetAddress;
}

// RCP 2.0 with a size field of four bytes (bytes 2 and 3 of a track header, RCP 2.0's filler,
// becoming the high half of the size): a track 1 of 70,000 bytes takes the whole measure of
// 47,376 bytes, where RCP 2.0 reads the same bytes as a size of 4,464 whose events run past it.
TEST(SongLayout, ThePlanFollowsTheLayoutsSizeField) {
    SongLayout wide = rcp2Layout;
    wide.trackSize = {0, 4};
    EXPECT_EQ(wide.largestTrackSize(), 0xFFFFFFFFu);
    const std::uint32_t size = 70000;
    build::TrackSpec first{"LONG", std::vector<RcpEvent>((size - 48) / 4, RcpEvent{0x3C, 12, 10, 90}), {}, true};
    first.headBytes = std::string("\0\0\x05\x0C\0\0", 6);
    build::TrackSpec second{"TWO", build::someNotes(2), {}, true};
    second.headBytes = first.headBytes;
    build::SongSpec spec;
    spec.tracks = {first, second};
    std::vector<std::uint8_t> song = bytesOf(build::buildSong(spec));
    SongLayout::putNumber(std::span<std::uint8_t>(song).subspan(1414), wide.trackSize, size);

    const ConversionPlan plan = planConversion(song, ConversionOptions{}, wide, test::setupsFor({}));
    ASSERT_FALSE(plan.refusal);
    EXPECT_EQ(plan.setupTrack, 1u);
    ASSERT_EQ(plan.tracks.size(), 2u);
    EXPECT_EQ(plan.tracks[0].size, size);
    EXPECT_EQ(plan.tracks[0].added, 47376u);
    EXPECT_EQ(plan.tracks[1].start, 1414u + size);
    EXPECT_EQ(plan.tracks[1].added, 24u);
    EXPECT_EQ(plan.tracksEnd, song.size());

    const ConversionPlan narrow = planConversion(song, ConversionOptions{}, rcp2Layout, test::setupsFor({}));
    EXPECT_EQ(narrow.tracks.front().size, size & 0xFFFF);
    EXPECT_EQ(narrow.refusal, (PlanRefusal{205, 1, PlanStep::event, size & 0xFFFF}));
}

// RCP 3.0 has no track carry the set-up: a track 1 that its 32-bit size field cannot hold with
// the measure is refused when its size is checked, though the song has empty tracks.
TEST(SongLayout, ARcp3Track1TooLongIsRefusedNotCarried) {
    build::G36SongSpec spec;
    spec.trackCount = 18;
    spec.tracks.push_back(build::g36Track("LONG", build::someG36Notes(3)));
    spec.tracks[0].storedSize = 0xFFFFFFFFu - 1000;
    spec.tracks[0].fillToSize = false;
    const std::string song = build::buildG36Song(spec);
    const ConversionPlan plan = planConversion(bytesOf(song), ConversionOptions{}, rcp3Layout, test::setupsFor({}));
    EXPECT_EQ(plan.setupTrack, 1u);
    EXPECT_EQ(plan.refusal, (PlanRefusal{204, 1, PlanStep::sizeCheck, 0}));

    // With /C the measure fits: the song is then refused where it ends, inside track 1.
    ConversionOptions reset;
    reset.cm64Reset = true;
    const ConversionPlan resetPlan = planConversion(bytesOf(song), reset, rcp3Layout, test::setupsFor(reset));
    ASSERT_TRUE(resetPlan.refusal);
    EXPECT_EQ(resetPlan.refusal->code, 205);
    // Pseudo tempo; GS text (7 events) and master volume (4); the reset (4); the LA bank; pad
    // note, normal tempo and measure end: six bytes each.
    EXPECT_EQ(resetPlan.tracks.front().added, 6u * (1 + 7 + 4 + 4 + 1 + 3));
}

}  // namespace
}  // namespace noza
