#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace noza {

// Numbers as the user sees them: upper-case hexadecimal and "h". Sizes, offsets and measure
// fields take four digits (the last four), one-byte values two.
//
// HexText holds the digits and the "h" in place, for a value that is only printed.
class HexText {
public:
    // `value` in `count` digits (the lowest ones, at most 8) and "h".
    static constexpr HexText of(std::uint32_t value, std::size_t count) {
        HexText t;
        t.size_ = count + 1;
        t.text_[count] = 'h';
        // Two digits a byte, from the last.
        std::size_t i = count;
        for (; i >= 2; i -= 2, value >>= 8) {
            const std::array<char, 2>& pair = digitPairs[value & 0xFF];
            if (std::is_constant_evaluated()) {
                t.text_[i - 2] = pair[0];
                t.text_[i - 1] = pair[1];
            } else {
                std::memcpy(&t.text_[i - 2], pair.data(), 2);  // both at once
            }
        }
        if (i == 1) t.text_[0] = digitPairs[value & 0xF][1];
        return t;
    }
    constexpr operator std::string_view() const { return {text_.data(), size_}; }

private:
    static constexpr std::array<std::array<char, 2>, 256> digitPairs = [] {
        std::array<std::array<char, 2>, 256> pairs{};
        for (std::size_t b = 0; b < pairs.size(); ++b) pairs[b] = {"0123456789ABCDEF"[b >> 4], "0123456789ABCDEF"[b & 0xF]};
        return pairs;
    }();

    std::array<char, 9> text_{};
    std::size_t size_ = 0;
};

// `value` in `count` upper-case hexadecimal digits (the lowest ones) and "h".
inline std::string hexDigits(std::uint32_t value, std::size_t count) {
    return std::string(std::string_view(HexText::of(value, count)));
}
inline std::string hex4(std::uint32_t value) { return hexDigits(value, 4); }
// `value` in at least `count` digits, and as many more as it needs.
inline std::string hexAtLeast(std::uint32_t value, std::size_t count) {
    std::size_t needed = 1;
    while (needed < 8 && value >> (4 * needed) != 0) ++needed;
    return hexDigits(value, needed > count ? needed : count);
}
inline std::string hex2(std::uint8_t value) { return hexDigits(value, 2); }

}  // namespace noza
