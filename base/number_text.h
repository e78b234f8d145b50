#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace noza {

// Numbers as the user sees them: upper-case hexadecimal and "h". Sizes, offsets and measure
// fields take four digits (the last four), one-byte values two.
// `value` in `count` upper-case hexadecimal digits (the lowest ones) and "h".
inline std::string hexDigits(std::uint32_t value, std::size_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s(count, '0');
    s += 'h';
    for (std::size_t i = count; i-- > 0; value >>= 4) s[i] = digits[value & 0xF];
    return s;
}
inline std::string hex4(std::uint32_t value) { return hexDigits(value, 4); }
// `value` in at least `count` digits, and as many more as it needs.
inline std::string hexAtLeast(std::uint32_t value, std::size_t count) {
    std::size_t needed = 1;
    while (needed < 8 && value >> (4 * needed) != 0) ++needed;
    return hexDigits(value, needed > count ? needed : count);
}
inline std::string hex2(std::uint8_t value) { return hex4(value).substr(2); }

}  // namespace noza
