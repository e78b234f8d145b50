#pragma once
#include <cstdint>

namespace noza {

// First byte of a two-byte Shift-JIS character (code page 932).
constexpr bool isShiftJisLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace noza
