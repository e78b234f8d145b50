/*
 * Checks the constant table that divides a CM6 file into areas, each row giving a file address, a
 * length, a three-part address and a memo as text. The tests walk the rows and keep running sums,
 * so a wrong length shows up at the next row's address as well as in the totals. Rows are counted
 * from 1, as in the expected values, and the last row is an end mark without data. Three rules are
 * checked: file addresses leave no gap, addresses run on in 7-bit bytes, and block sizes follow
 * from the lengths.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/cm64_area_table.h"
#include "formats/setup_image.h"

namespace noza {
namespace {

// The number must be 1 to 103: 0 would wrap round to a huge index.
const Cm64AreaRow& row(std::size_t number) { return Cm64AreaTable[number - 1]; }

// Middle and low address bytes as one 14-bit number: each byte holds 7 bits.
std::uint32_t linear(const Cm64Address& a) { return a.middle * 128u + a.low; }

// Upper-case and filled with zeros to `digits`, the form of the table's own text, so that strings
// can be compared directly: hex(0xE34, 4) gives "0E34". The buffer has room for the eight digits
// of the largest value.
std::string hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// `offset` is the sum of the lengths before row n, so comparing it with the row's file address
// finds gaps and overlaps alike. The end row stays out of the loop because its FFFF is no position
// in the file.
TEST(Cm64AreaTable, RowsCoverTheCm6FileWithoutGapAndEndWithTheEndRow) {
    ASSERT_EQ(Cm64AreaTable.size(), 103u);
    std::uint32_t offset = 0;
    for (std::size_t n = 1; n < Cm64AreaTable.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(row(n).fileAddress, hex(offset, 4));
        EXPECT_FALSE(row(n).isEnd());
        EXPECT_LE(row(n).lengthValue(), 0x100u);
        offset += row(n).lengthValue();
    }
    // 22601 is 5849h, one past the last byte at 5848h.
    EXPECT_EQ(offset, 22601u);
    EXPECT_EQ(cm6Format.size(), offset);
    // The last area sent ends at 5842h, the "?" area after it at 5848h.
    EXPECT_EQ(hexValue(row(101).fileAddress) + row(101).lengthValue() - 1, 0x5842u);
    EXPECT_EQ(hexValue(row(102).fileAddress) + row(102).lengthValue() - 1, 0x5848u);

    const Cm64AreaRow& end = Cm64AreaTable.back();
    EXPECT_TRUE(end.isEnd());
    EXPECT_EQ(end.fileAddress, "FFFF");
    EXPECT_EQ(end.length, "000");
    EXPECT_TRUE(end.isNotSent());
    EXPECT_EQ(end.memo, "END OF DATA");
    EXPECT_EQ(cm6BlockRecordCount(end), 0u);
}

TEST(Cm64AreaTable, AddressesRunOnIn7BitBytesWithinEachHighByte) {
    std::optional<Cm64Address> previous;
    std::uint32_t previousLength = 0;
    for (std::size_t n = 1; n <= Cm64AreaTable.size(); ++n) {
        SCOPED_TRACE(n);
        const auto address = row(n).address();
        // A row without an address leaves `previous` and its length as they are, so the next
        // addressed row is still measured against the last addressed one.
        if (!address) continue;
        EXPECT_LT(address->middle, 0x80);
        EXPECT_LT(address->low, 0x80);
        if (previous && previous->high == address->high)
            EXPECT_EQ(linear(*address), linear(*previous) + previousLength);
        else
            EXPECT_EQ(linear(*address), 0u);  // every run starts at xx 00 00
        previous = address;
        previousLength = row(n).lengthValue();
    }

    struct Step {
        std::size_t from;
        Cm64Address before;
        Cm64Address after;
    };
    // Worked through for row 90: 05 78 is 5 × 128 + 120 = 760, and 98h more is 912, which is 7 ×
    // 128 + 16, or 07 10.
    const Step steps[] = {
        {8, {0x04, 0x00, 0x00}, {0x04, 0x01, 0x76}},   // 0F6h: the low byte carries
        {90, {0x51, 0x05, 0x78}, {0x51, 0x07, 0x10}},  // 98h jumps over middle byte 06
        {95, {0x51, 0x0B, 0x70}, {0x51, 0x0D, 0x08}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.from);
        EXPECT_EQ(row(s.from).address(), s.before);
        EXPECT_EQ(row(s.from + 1).address(), s.after);
    }
}

TEST(Cm64AreaTable, AddressedRowsAndTheirBlocks) {
    struct Part {
        std::string name;
        std::uint32_t areas = 0;
        std::uint32_t bytes = 0;
    };
    Part la{"LA"}, pcm{"PCM"}, unsent{"not sent"};
    std::uint32_t blockBytes = 0;
    std::vector<std::size_t> oddRows;
    for (std::size_t n = 1; n <= Cm64AreaTable.size(); ++n) {
        const Cm64AreaRow& r = row(n);
        const bool noColumnSent = r.addressMiddle == "--" && r.addressLow == "--";
        EXPECT_EQ(r.isNotSent(), noColumnSent) << n;
        EXPECT_EQ(r.address().has_value(), !r.isNotSent()) << n;
        // isNotSent() is asked first because an unsent row has no address to read. High bytes from
        // 50h count as PCM, lower ones as LA. The end row lands in `unsent` too, but the next line
        // leaves before it is counted.
        Part& part = r.isNotSent() ? unsent : r.address()->high >= 0x50 ? pcm : la;
        if (r.isEnd()) continue;
        ++part.areas;
        part.bytes += r.lengthValue();
        if (!r.isNotSent()) {
            blockBytes += cm6BlockSize(r);
            if (r.lengthValue() % 2 == 1) oddRows.push_back(n);
        } else {
            EXPECT_EQ(cm6BlockSize(r), 0u) << n;
        }
    }
    // The three parts together must give the whole file again: 80 + 18 + 4 = 102 areas and 19883 +
    // 2575 + 143 = 22601 bytes.
    EXPECT_EQ(la.areas, 80u);
    EXPECT_EQ(la.bytes, 19883u);
    EXPECT_EQ(pcm.areas, 18u);
    EXPECT_EQ(pcm.bytes, 2575u);
    EXPECT_EQ(unsent.areas, 4u);
    EXPECT_EQ(unsent.bytes, 143u);
    EXPECT_EQ(oddRows, (std::vector<std::size_t>{3, 101}));
    // The 98 sent areas hold 22458 bytes. Two bytes go into a data record and the two odd areas
    // round up, which makes 11230 records; 6 more for each area add 588. That is 11818 records of
    // 4 bytes.
    EXPECT_EQ(blockBytes, 47272u);

    // "System area": 23 bytes, 12 data records, the last shared with the checksum mark.
    EXPECT_EQ(cm6BlockRecordCount(row(3)), 18u);
    EXPECT_EQ(cm6BlockSize(row(3)), 72u);
    // 144 bytes fill 72 data records, and the 6 others of the block make 78.
    EXPECT_EQ(cm6BlockRecordCount(row(5)), 78u);  // 90h bytes
    EXPECT_EQ(cm6BlockRecordCount(row(16)), 134u);  // a full 100h area
}

// Blanks inside, before and after a memo are part of the text, so the expected strings must keep
// their exact padding.
TEST(Cm64AreaTable, MemosAreExactTexts) {
    const std::string six(6, ' ');
    const std::pair<std::size_t, std::string> memos[] = {
        {1, "COME ON MUSIC"},
        {2, "?"},
        {3, "System area"},
        {6, "Rhythm Setup Temporary Area (#24 - #65 )"},
        {7, std::string(13, ' ') + "(#66 - #108)"},
        {8, "Timbre Temp Area (part1) common para & partial#1-4"},
        {9, "        (part2)              "},
        {16, "Patch Memory (#1  - #32)"},
        {19, six + "(#97 - #128)"},
        {20, "Timbre Memory #1"},
        {84, "Patch Temporary area (part1-6)"},
        {85, "Patch memory(#1  -#8)"},
        {86, six + "(#9  -#16)"},
        {100, six + "(#121-#128)"},
        {101, "PCM Sytem area"},
        {102, "?"},
    };
    for (const auto& [n, memo] : memos) EXPECT_EQ(row(n).memo, memo) << n;
    // Row 9 is part 2 and row 15 part 8, hence n - 7.
    for (std::size_t n = 9; n <= 15; ++n)
        EXPECT_EQ(row(n).memo, std::string(8, ' ') + "(part" + std::to_string(n - 7) + ")" + std::string(14, ' '));
    for (std::size_t n : {17, 18, 19, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100}) {
        EXPECT_TRUE(row(n).memo.starts_with(six + "(#")) << n;
        EXPECT_TRUE(row(n).memo.ends_with(")")) << n;
    }
    // The first area is the file's signature itself, so its memo and its length must both change
    // with that constant.
    EXPECT_EQ(row(1).memo, cm6::signature);
    EXPECT_EQ(row(1).lengthValue(), cm6::signature.size());
}

// Timbre memories 2 to 64 continue the run of timbre memory 1, one 100h area each.
TEST(Cm64AreaTable, TimbreMemoryRowsFollowTheirRule) {
    // Memory k stands in row 19 + k. An area of 100h bytes is two steps of 128, so the middle byte
    // rises by 2: k = 63 gives 2 × 62 = 7Ch, and k = 64 ends at 7Eh, still within 7 bits.
    for (std::uint32_t k = 2; k <= 64; ++k) {
        SCOPED_TRACE(k);
        const Cm64AreaRow& r = row(19 + k);
        EXPECT_EQ(r.fileAddress, hex(0x0E34 + 0x100 * (k - 1), 4));
        EXPECT_EQ(r.length, "100");
        EXPECT_EQ(r.addressHigh, "08");
        EXPECT_EQ(r.addressMiddle, hex(2 * (k - 1), 2));
        EXPECT_EQ(r.addressLow, "00");
        EXPECT_EQ(r.memo, "       #" + std::to_string(k));
    }
    EXPECT_EQ(row(21).memo, "       #2");
    EXPECT_EQ(row(82).fileAddress, "4C34");
    EXPECT_EQ(row(82).addressMiddle, "7C");
    EXPECT_EQ(row(83).memo, "       #64");
}

// Lower-case digits and empty text do not count as hex, and neither does "--", which marks the
// address columns of unsent rows.
TEST(Cm64AreaTable, HexTextReading) {
    EXPECT_EQ(hexValue("0F6"), 0xF6u);
    EXPECT_EQ(hexValue("FFFF"), 0xFFFFu);
    EXPECT_EQ(hexValue("000"), 0u);
    EXPECT_TRUE(isHexText("5A"));
    EXPECT_FALSE(isHexText("--"));
    EXPECT_FALSE(isHexText("5a"));
    EXPECT_FALSE(isHexText(""));
}

}  // namespace
}  // namespace noza
