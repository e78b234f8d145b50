#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen_model.h"
#include "screen/screen_picture.h"

namespace noza::test {

// An 8-bit RGB image, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel
    std::array<std::uint8_t, 3> at(int x, int y) const;
    friend bool operator==(const Picture&, const Picture&) = default;
};

// A full-screen picture of RGBA pixels (the program's form) as RGB, the alpha dropped.
Picture fromRgba(std::span<const std::uint8_t> rgba);
// The program's own picture of the model (screenPixels).
Picture screenPicture(const ScreenModel& model);

// A bitmap font in the .hex form of GNU Unifont (Debian package unifont): one glyph a line,
// "CODEPOINT:BITS", 16 rows of 8 or 16 pixels. Read here from the file itself, it is what the
// program's built-in font is checked against.
class HexFont {
public:
    // Reads the font; nothing when the file cannot be read.
    static std::optional<HexFont> load(const std::filesystem::path& file);
    // The glyph of a character, as the program's font gives its glyphs; nothing when the font
    // lacks it.
    std::optional<FontGlyph> glyph(char32_t codePoint) const;

private:
    std::map<char32_t, std::string> bits_;
};

// The one Unicode character that iconv's code page 932 makes of the bytes; nothing when they
// are no character or more than one.
std::optional<char32_t> codePointOf(std::string_view sjisCharacter);

// The model as a person sees it, drawn apart from the program: every character's glyph found
// in the .hex font through iconv, the graphics through the palette, every text cell over them
// in its colour (reverse cells filled, blinking shown steady).
Picture referencePicture(const ScreenModel& model, const HexFont& font);

void writePng(const std::filesystem::path& file, const Picture& picture);
Picture readPng(const std::filesystem::path& file);

}  // namespace noza::test
