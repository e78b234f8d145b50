#pragma once
#include <cstdint>
#include <string>

namespace noza {

// Numbers as the user sees them: upper-case hexadecimal and "h". Sizes, offsets and measure
// fields take four digits (the last four), one-byte values two.
inline std::string hex4(std::uint32_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s = "0000h";
    for (int i = 3; i >= 0; --i, value >>= 4) s[static_cast<std::size_t>(i)] = digits[value & 0xF];
    return s;
}
inline std::string hex2(std::uint8_t value) { return hex4(value).substr(2); }

}  // namespace noza
