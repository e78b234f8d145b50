#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace noza {

// Upper-case hexadecimal digits, as the area table writes its numbers.
constexpr bool isHexText(std::string_view digits) {
    if (digits.empty()) return false;
    for (char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The number written by upper-case hexadecimal digits; only for text that isHexText accepts.
constexpr std::uint32_t hexValue(std::string_view digits) {
    std::uint32_t value = 0;
    for (char c : digits) value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    return value;
}

// Where an area goes in the sound module's exclusive address space (7-bit bytes).
struct Cm64Address {
    std::uint8_t high = 0;
    std::uint8_t middle = 0;
    std::uint8_t low = 0;

    friend constexpr bool operator==(const Cm64Address&, const Cm64Address&) = default;
};

// One row of the area table, kept as the text it is printed as. The numbers are read from
// the text only where they are used, so what the log and the address report show is always
// exactly what the conversion sent.
struct Cm64AreaRow {
    std::string_view fileAddress;    // 4 hex digits: offset in the CM6 file
    std::string_view length;         // 3 hex digits: 1 to 100h, 000 in the end row
    std::string_view addressHigh;    // 2 hex digits, or "--" for an area that is not sent
    std::string_view addressMiddle;  // the same
    std::string_view addressLow;     // the same
    std::string_view memo;

    static constexpr std::string_view notSentMark = "--";

    std::uint32_t lengthValue() const { return hexValue(length); }
    // The end row: the walk stops here, after the address report has printed it.
    bool isEnd() const { return lengthValue() == 0; }
    // Read from the CM6 file and dropped.
    bool isNotSent() const { return addressHigh == notSentMark; }
    std::optional<Cm64Address> address() const;
};

// The whole table, row 1 first and the end row last. Every walk starts again from row 1.
extern const std::span<const Cm64AreaRow> Cm64AreaTable;

// The CM6 file: a signature, then the areas of the table one after another. The areas are
// sent with the sound module's own identity, also those of its PCM part.
namespace cm6 {
inline constexpr std::string_view signature = "COME ON MUSIC";

// A block's records around its data: start, maker/device, model/command, checksum mark and
// high address, middle/low address; and the one that brings checksum and end.
inline constexpr std::uint32_t blockLeadRecords = 5;
inline constexpr std::uint32_t blockCloseRecords = 1;
}  // namespace cm6

// Records and bytes of the exclusive block a row becomes: two data bytes per record, the last
// one shared with the checksum mark when the length is odd. 0 for a row that sends nothing.
// The track walk sizes track 1 with these and the exclusive insertion writes exactly these.
std::uint32_t cm6BlockRecordCount(const Cm64AreaRow& row);
std::uint32_t cm6BlockSize(const Cm64AreaRow& row);

}  // namespace noza
