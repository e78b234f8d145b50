/*
 * Paints a screen model into RGBA pixels in two passes. screenPixels first lays down the graphics
 * through the palette, then walks the text cells, looks up each character with builtInGlyph and
 * has drawCharacter paint it on top. The passes cannot be swapped, because the graphics pass
 * writes every pixel and would wipe out the text.
 */
#include "screen/screen_picture.h"

#include <algorithm>
#include <cstddef>

#include "base/shift_jis.h"
#include "screen/glyph_table.h"

namespace noza {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Text colour codes mod 8, at full brightness.
constexpr std::array<Rgb, 8> textColours{{
    {0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255}, {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
}};
constexpr std::uint8_t reverseBit = 8;
constexpr int cellWidth = Screen::width / Screen::columns;
// Must not exceed 16, since drawCharacter uses the line within the cell as an index into the 16
// glyph rows.
constexpr int cellHeight = Screen::height / Screen::rows;
constexpr std::size_t blockBytes = 16;

// Times 17 spreads 0 to 15 evenly over 0 to 255: 8 becomes 136, 15 becomes 255.
Rgb fromPalette(ScreenModel::Colour c) {
    return {static_cast<std::uint8_t>(c.red * 17), static_cast<std::uint8_t>(c.green * 17),
            static_cast<std::uint8_t>(c.blue * 17)};
}

void setPixel(std::vector<std::uint8_t>& pixels, int x, int y, Rgb c) {
    const std::size_t at = (static_cast<std::size_t>(y) * Screen::width + static_cast<std::size_t>(x)) * 4;
    pixels[at] = c[0];
    pixels[at + 1] = c[1];
    pixels[at + 2] = c[2];
    pixels[at + 3] = 255;
}

// Draws one character from text cell (row, column) on, `cells` cells wide; a glyph narrower
// than the cells leaves the rest to the background (or the reverse fill), a wider one shows its
// left part.
void drawCharacter(std::vector<std::uint8_t>& pixels, int row, int column, int cells, std::uint8_t colour,
                   const std::optional<FontGlyph>& glyph) {
    const Rgb ink = textColours[colour & 7];
    const bool reverse = (colour & reverseBit) != 0;
    const int x0 = (column - 1) * cellWidth, y0 = (row - 1) * cellHeight;
    const int width = cells * cellWidth;
    for (int y = 0; y < cellHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            // The width test comes first, so the shift below never goes negative. With no glyph
            // nothing is set, and a reverse cell becomes a solid block.
            const bool set = glyph && x < glyph->width &&
                             ((glyph->rows[static_cast<std::size_t>(y)] >> (glyph->width - 1 - x)) & 1) != 0;
            if (reverse) setPixel(pixels, x0 + x, y0 + y, set ? textColours[0] : ink);
            else if (set) setPixel(pixels, x0 + x, y0 + y, ink);
        }
    }
}

}  // namespace

std::optional<FontGlyph> builtInGlyph(std::uint16_t code) {
    const std::span<const std::uint16_t> codes = builtInGlyphs.codes;
    // The binary search needs the codes in ascending order. It finds the first code not below the
    // wanted one, hence the test for equality.
    const auto found = std::lower_bound(codes.begin(), codes.end(), code);
    if (found == codes.end() || *found != code) return std::nullopt;
    const auto i = static_cast<std::size_t>(found - codes.begin());
    // Starts count 16-byte blocks, and the next start ends the glyph: starts 5 and 7 mean two
    // blocks from byte 80, a glyph 16 wide.
    const std::size_t blocks = builtInGlyphs.starts[i + 1] - builtInGlyphs.starts[i];
    const std::uint8_t* bytes = builtInGlyphs.rows.data() + builtInGlyphs.starts[i] * blockBytes;
    FontGlyph glyph;
    glyph.width = static_cast<int>(blocks) * 8;
    for (std::size_t r = 0; r < glyph.rows.size(); ++r)
        glyph.rows[r] = blocks == 1 ? bytes[r] : static_cast<std::uint16_t>(bytes[2 * r] << 8 | bytes[2 * r + 1]);
    return glyph;
}

std::vector<std::uint8_t> screenPixels(const ScreenModel& model) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(Screen::width) * Screen::height * 4);
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 0; x < Screen::width; ++x) setPixel(pixels, x, y, fromPalette(model.pixelColour(x, y)));
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            const ScreenModel::Cell& cell = model.cell(row, column);
            if (cell.byte == 0) continue;
            std::uint16_t code = cell.byte;
            int cells = 1;
            // A lead byte in the last column has no cell after it and is drawn as a single byte.
            if (isShiftJisLeadByte(cell.byte) && column < Screen::columns) {
                code = static_cast<std::uint16_t>(cell.byte << 8 | model.cell(row, column + 1).byte);
                cells = 2;
            }
            drawCharacter(pixels, row, column, cells, cell.colour, builtInGlyph(code));
            // Steps over the second byte's cell, whose own colour is not used.
            column += cells - 1;
        }
    }
    return pixels;
}

}  // namespace noza
