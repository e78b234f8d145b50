#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "screen/screen_model.h"

namespace noza::test {

// An 8-bit RGB image, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
    std::array<std::uint8_t, 3> at(int x, int y) const;
    friend bool operator==(const Picture&, const Picture&) = default;
};

// A bitmap font in the .hex form of GNU Unifont (Debian package unifont): one glyph a line,
// "CODEPOINT:BITS", 16 rows of 8 or 16 pixels.
class HexFont {
public:
    // Reads the font; nothing when the file cannot be read.
    static std::optional<HexFont> load(const std::filesystem::path& file);
    // The rows of a glyph as bit masks (bit 15 leftmost for wide glyphs, bit 7 for narrow ones),
    // and its width in pixels; nothing when the font lacks it.
    struct Glyph {
        int width = 8;
        std::array<std::uint16_t, 16> rows{};
    };
    std::optional<Glyph> glyph(char32_t codePoint) const;

private:
    std::map<char32_t, std::string> bits_;
};

// The model as a person sees it: the graphics through the palette, and every text cell drawn
// over them in its colour with the font's glyph (reverse cells filled, blinking shown steady).
Picture renderScreen(const ScreenModel& model, const HexFont& font);

void writePng(const std::filesystem::path& file, const Picture& picture);
Picture readPng(const std::filesystem::path& file);

}  // namespace noza::test
