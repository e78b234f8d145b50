#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace noza {

// First byte of a two-byte Shift-JIS character (code page 932).
constexpr bool isShiftJisLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Second byte of a two-byte character.
constexpr bool isShiftJisTrailByte(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// True when the bytes at `i` and `i + 1` are one character: a first byte followed by a valid
// second byte. A first byte before anything else stands alone, so that the byte after it (a
// "/" or "\" among them) keeps its own meaning.
constexpr bool startsTwoByteCharacter(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && isShiftJisLeadByte(static_cast<std::uint8_t>(text[i])) &&
           isShiftJisTrailByte(static_cast<std::uint8_t>(text[i + 1]));
}

}  // namespace noza
