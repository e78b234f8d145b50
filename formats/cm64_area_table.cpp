/*
 * Holds the CM6 area table and the format record built on it, and tells for one row where its data
 * goes in the module and how large its exclusive block becomes. The rows stay text and are checked
 * while compiling, so the code that reads them later converts digits without testing them. The
 * address and the record count both ask isNotSent first, and so agree on which rows send nothing.
 * The tables are constant and ready before any dynamic initialisation, so no call has to come
 * first.
 */
#include "formats/cm64_area_table.h"

#include <cstddef>
#include <iterator>

#include "formats/rcp_layout.h"
#include "formats/setup_image.h"

namespace noza {
namespace {

// The sound module's memory map as the CM6 file lays it out, area after area. The texts are
// printed as they stand, blanks and spelling included.
constexpr Cm64AreaRow areaRows[] = {
    {"0000", "00D", "--", "--", "--", "COME ON MUSIC"},
    {"000D", "073", "--", "--", "--", "?"},
    {"0080", "017", "10", "00", "00", "System area"},
    {"0097", "009", "--", "--", "--", "?"},
    {"00A0", "090", "03", "00", "00", "Patch Temporary Area (part1-8-rhythm)"},
    {"0130", "0A8", "03", "01", "10", "Rhythm Setup Temporary Area (#24 - #65 )"},
    {"01D8", "0AC", "03", "02", "38", "             (#66 - #108)"},
    {"0284", "0F6", "04", "00", "00", "Timbre Temp Area (part1) common para & partial#1-4"},
    {"037A", "0F6", "04", "01", "76", "        (part2)              "},
    {"0470", "0F6", "04", "03", "6C", "        (part3)              "},
    {"0566", "0F6", "04", "05", "62", "        (part4)              "},
    {"065C", "0F6", "04", "07", "58", "        (part5)              "},
    {"0752", "0F6", "04", "09", "4E", "        (part6)              "},
    {"0848", "0F6", "04", "0B", "44", "        (part7)              "},
    {"093E", "0F6", "04", "0D", "3A", "        (part8)              "},
    {"0A34", "100", "05", "00", "00", "Patch Memory (#1  - #32)"},
    {"0B34", "100", "05", "02", "00", "      (#33 - #64)"},
    {"0C34", "100", "05", "04", "00", "      (#65 - #96)"},
    {"0D34", "100", "05", "06", "00", "      (#97 - #128)"},
    {"0E34", "100", "08", "00", "00", "Timbre Memory #1"},
    {"0F34", "100", "08", "02", "00", "       #2"},
    {"1034", "100", "08", "04", "00", "       #3"},
    {"1134", "100", "08", "06", "00", "       #4"},
    {"1234", "100", "08", "08", "00", "       #5"},
    {"1334", "100", "08", "0A", "00", "       #6"},
    {"1434", "100", "08", "0C", "00", "       #7"},
    {"1534", "100", "08", "0E", "00", "       #8"},
    {"1634", "100", "08", "10", "00", "       #9"},
    {"1734", "100", "08", "12", "00", "       #10"},
    {"1834", "100", "08", "14", "00", "       #11"},
    {"1934", "100", "08", "16", "00", "       #12"},
    {"1A34", "100", "08", "18", "00", "       #13"},
    {"1B34", "100", "08", "1A", "00", "       #14"},
    {"1C34", "100", "08", "1C", "00", "       #15"},
    {"1D34", "100", "08", "1E", "00", "       #16"},
    {"1E34", "100", "08", "20", "00", "       #17"},
    {"1F34", "100", "08", "22", "00", "       #18"},
    {"2034", "100", "08", "24", "00", "       #19"},
    {"2134", "100", "08", "26", "00", "       #20"},
    {"2234", "100", "08", "28", "00", "       #21"},
    {"2334", "100", "08", "2A", "00", "       #22"},
    {"2434", "100", "08", "2C", "00", "       #23"},
    {"2534", "100", "08", "2E", "00", "       #24"},
    {"2634", "100", "08", "30", "00", "       #25"},
    {"2734", "100", "08", "32", "00", "       #26"},
    {"2834", "100", "08", "34", "00", "       #27"},
    {"2934", "100", "08", "36", "00", "       #28"},
    {"2A34", "100", "08", "38", "00", "       #29"},
    {"2B34", "100", "08", "3A", "00", "       #30"},
    {"2C34", "100", "08", "3C", "00", "       #31"},
    {"2D34", "100", "08", "3E", "00", "       #32"},
    {"2E34", "100", "08", "40", "00", "       #33"},
    {"2F34", "100", "08", "42", "00", "       #34"},
    {"3034", "100", "08", "44", "00", "       #35"},
    {"3134", "100", "08", "46", "00", "       #36"},
    {"3234", "100", "08", "48", "00", "       #37"},
    {"3334", "100", "08", "4A", "00", "       #38"},
    {"3434", "100", "08", "4C", "00", "       #39"},
    {"3534", "100", "08", "4E", "00", "       #40"},
    {"3634", "100", "08", "50", "00", "       #41"},
    {"3734", "100", "08", "52", "00", "       #42"},
    {"3834", "100", "08", "54", "00", "       #43"},
    {"3934", "100", "08", "56", "00", "       #44"},
    {"3A34", "100", "08", "58", "00", "       #45"},
    {"3B34", "100", "08", "5A", "00", "       #46"},
    {"3C34", "100", "08", "5C", "00", "       #47"},
    {"3D34", "100", "08", "5E", "00", "       #48"},
    {"3E34", "100", "08", "60", "00", "       #49"},
    {"3F34", "100", "08", "62", "00", "       #50"},
    {"4034", "100", "08", "64", "00", "       #51"},
    {"4134", "100", "08", "66", "00", "       #52"},
    {"4234", "100", "08", "68", "00", "       #53"},
    {"4334", "100", "08", "6A", "00", "       #54"},
    {"4434", "100", "08", "6C", "00", "       #55"},
    {"4534", "100", "08", "6E", "00", "       #56"},
    {"4634", "100", "08", "70", "00", "       #57"},
    {"4734", "100", "08", "72", "00", "       #58"},
    {"4834", "100", "08", "74", "00", "       #59"},
    {"4934", "100", "08", "76", "00", "       #60"},
    {"4A34", "100", "08", "78", "00", "       #61"},
    {"4B34", "100", "08", "7A", "00", "       #62"},
    {"4C34", "100", "08", "7C", "00", "       #63"},
    {"4D34", "100", "08", "7E", "00", "       #64"},
    {"4E34", "07E", "50", "00", "00", "Patch Temporary area (part1-6)"},
    {"4EB2", "098", "51", "00", "00", "Patch memory(#1  -#8)"},
    {"4F4A", "098", "51", "01", "18", "      (#9  -#16)"},
    {"4FE2", "098", "51", "02", "30", "      (#17 -#24)"},
    {"507A", "098", "51", "03", "48", "      (#25 -#32)"},
    {"5112", "098", "51", "04", "60", "      (#33 -#40)"},
    {"51AA", "098", "51", "05", "78", "      (#41 -#48)"},
    {"5242", "098", "51", "07", "10", "      (#49 -#56)"},
    {"52DA", "098", "51", "08", "28", "      (#57 -#64)"},
    {"5372", "098", "51", "09", "40", "      (#65 -#72)"},
    {"540A", "098", "51", "0A", "58", "      (#73 -#80)"},
    {"54A2", "098", "51", "0B", "70", "      (#81 -#88)"},
    {"553A", "098", "51", "0D", "08", "      (#89 -#96)"},
    {"55D2", "098", "51", "0E", "20", "      (#97 -#104)"},
    {"566A", "098", "51", "0F", "38", "      (#105-#112)"},
    {"5702", "098", "51", "10", "50", "      (#113-#120)"},
    {"579A", "098", "51", "11", "68", "      (#121-#128)"},
    {"5832", "011", "52", "00", "00", "PCM Sytem area"},
    {"5843", "006", "--", "--", "--", "?"},
    {"FFFF", "000", "--", "--", "--", "END OF DATA"},
};

// Two digits exactly, upper case: "3" and "0a" are both turned down, and an accepted number fits
// in one byte.
constexpr bool isAddressText(std::string_view text) {
    return text == Cm64AreaRow::notSentMark || (text.size() == 2 && isHexText(text));
}

// The row accessors read the columns without checking them; the table is checked here once.
constexpr bool columnsAreWellFormed(const Cm64AreaRow& row) {
    // An area is sent or dropped as a whole. isNotSent looks at the high column alone, so the last
    // two comparisons make the other columns agree with it: "03", "--", "10" is rejected.
    const bool noneSent = row.addressHigh == Cm64AreaRow::notSentMark;
    // The order matters: isHexText must accept the length before hexValue reads it. Three digits
    // could write up to FFFh, so the limit of 100h needs its own test.
    return row.fileAddress.size() == 4 && isHexText(row.fileAddress) && row.length.size() == 3 &&
           isHexText(row.length) && hexValue(row.length) <= 0x100 && isAddressText(row.addressHigh) &&
           isAddressText(row.addressMiddle) && isAddressText(row.addressLow) &&
           (row.addressMiddle == Cm64AreaRow::notSentMark) == noneSent &&
           (row.addressLow == Cm64AreaRow::notSentMark) == noneSent;
}

// Neighbouring rows are not compared, so an edit must keep them in step by hand. Up to the end
// row, a file address is the previous one plus its length: 0130h + 0A8h = 01D8h. Module addresses
// count in 7-bit bytes: 90h bytes after 03 00 00 is 144 = 1 x 128 + 16, hence 03 01 10.
constexpr bool tableIsWellFormed() {
    constexpr std::size_t last = std::size(areaRows) - 1;
    for (std::size_t i = 0; i < std::size(areaRows); ++i) {
        if (!columnsAreWellFormed(areaRows[i])) return false;
        // Length 0 is what marks the end, so it must stand in the last row and nowhere else:
        // earlier it would cut a walk short, and without it a walk that looks for isEnd would run
        // past the table.
        if ((hexValue(areaRows[i].length) == 0) != (i == last)) return false;
    }
    return true;
}
static_assert(tableIsWellFormed());
// The first area is the signature itself, dropped like any area that is not sent.
static_assert(areaRows[0].memo == cm6::signature && hexValue(areaRows[0].length) == cm6::signature.size());

// Only for a column that holds digits. hexValue does not reject "--" but turns it into a
// meaningless number, so address() rules that out first.
std::uint8_t addressByte(std::string_view text) { return static_cast<std::uint8_t>(hexValue(text)); }

}  // namespace

// A span over the same array that cm6Format.areas views, so both show the same rows.
constinit const std::span<const Cm64AreaRow> Cm64AreaTable{areaRows};

// Beside its table, so that it is there before any other file's values are made from it.
constinit const SetupFormat cm6Format{
    .extension = ".CM6",
    .signature = cm6::signature,
    .headerMarkOffset = 0x0E,
    .headerMark = std::string_view{"\0\0R ", 4},
    .areas = areaRows,
    .identity = {0x41, 0x10, 0x16, 0x12},
    .arrangement = SetupArrangement::areasInFileOrder,
    .brokenFile = errorCode::notACm6File,
    .storedName = StoredSetupName::cm6,
    .pauseAfterLine = 0,
    .fileSize = 0,
    .sourceStretches = {},
};

namespace {
// Only the addresses of the formats are taken, and these are constant, so it does not matter when
// gsdFormat, defined elsewhere, gets its values.
constexpr const SetupFormat* formatTable[] = {&cm6Format, &gsdFormat};
}  // namespace
// The length follows the array. Before adding a format, note that previewSong handles one whose
// storedName is not cm6 by the rules for GSD files.
constinit const std::span<const SetupFormat* const> setupFormats{formatTable};

// The row at file address 0130 gives {3, 1, 16}; a row marked "--", the end row included, gives no
// address.
std::optional<Cm64Address> Cm64AreaRow::address() const {
    if (isNotSent()) return std::nullopt;
    return Cm64Address{addressByte(addressHigh), addressByte(addressMiddle), addressByte(addressLow)};
}

std::uint32_t cm6BlockRecordCount(const Cm64AreaRow& row) {
    // The length alone does not tell: the dropped row at 000D has 073h bytes and would otherwise
    // count 5 + 58 + 1 = 64 records.
    if (row.isNotSent()) return 0;
    // Adding 1 before halving rounds an odd length up: 011h is 17 bytes, so 5 + 9 + 1 = 15
    // records, while 0A8h is 168 bytes and gives 5 + 84 + 1 = 90.
    return cm6::blockLeadRecords + (row.lengthValue() + 1) / 2 + cm6::blockCloseRecords;
}

// Derived from the record count, so the two cannot drift apart, and a row that sends nothing takes
// 0 bytes.
std::uint32_t cm6BlockSize(const Cm64AreaRow& row) { return cm6BlockRecordCount(row) * rcp::eventSize; }

}  // namespace noza
