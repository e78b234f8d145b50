#pragma once
// The full screens as a person sees them: the screen model drawn into pixels with the font
// built into the program, the same on every host.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "screen/screen_model.h"

namespace noza {

// A glyph of the built-in font: 16 rows of `width` pixels (8 or 16), each row a bit mask with
// the leftmost pixel in bit width - 1.
struct FontGlyph {
    int width = 8;
    std::array<std::uint16_t, 16> rows{};
    friend bool operator==(const FontGlyph&, const FontGlyph&) = default;
};

// The glyph of a Shift-JIS character (a single byte as its value, a two-byte character as
// first byte × 256 + second byte); nothing for bytes that code page 932 does not decode or a
// character the font lacks.
std::optional<FontGlyph> builtInGlyph(std::uint16_t code);

// 640×400 RGBA pixels, row by row from the top, 4 bytes a pixel (alpha 255): the graphics
// through the palette (4 bits a component, 15 becoming 255), and every text cell over them in
// its colour code mod 8 at full brightness (reverse cells filled with the colour, their strokes
// black; blinking shown steady). A first byte and the byte after it are one character two cells
// wide; a character the font lacks shows no strokes.
std::vector<std::uint8_t> screenPixels(const ScreenModel& model);

}  // namespace noza
