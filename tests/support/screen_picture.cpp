/*
 * Makes full-screen RGB pictures of a screen model along two separate paths, one from the
 * program's own RGBA pixels and one drawn here from a .hex font, and moves pictures to and from
 * PNG files. The drawn path lays down the graphics, then takes each character from its Shift-JIS
 * bytes through a code point to a glyph and into the pixels. Pixels lie 3 bytes each, row after
 * row without padding, and the pixel access and the PNG calls rely on that. Text rows and columns
 * count from 1, pixels from 0.
 */
#include "tests/support/screen_picture.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <png.h>

#include <fstream>

#include "base/shift_jis.h"

namespace noza::test {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Text colour codes mod 8, at full brightness.
constexpr std::array<Rgb, 8> textColours{{
    {0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255}, {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
}};
// The three bits below this one choose the ink: colour 12 is reverse with entry 4, {255, 0, 0}.
constexpr std::uint8_t reverseBit = 8;
constexpr int cellWidth = Screen::width / Screen::columns;
// drawCharacter uses a pixel line of the cell as the index into a glyph's rows, so a cell must not
// be higher than a glyph has rows.
constexpr int cellHeight = Screen::height / Screen::rows;

Rgb fromPalette(ScreenModel::Colour c) {
    // 4 bits a component: 15 becomes 255.
    return {static_cast<std::uint8_t>(c.red * 17), static_cast<std::uint8_t>(c.green * 17),
            static_cast<std::uint8_t>(c.blue * 17)};
}

}  // namespace

// The output has room for two UTF-32 characters, so bytes that make two still convert and are
// turned down by the length check; more than two, or an incomplete character, make iconv itself
// fail.
std::optional<char32_t> codePointOf(std::string_view sjisCharacter) {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::array<char, 8> out{};
    char* in = const_cast<char*>(sjisCharacter.data());
    std::size_t inLeft = sjisCharacter.size(), outLeft = out.size();
    char* o = out.data();
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || out.size() - outLeft != 4) return std::nullopt;
    // Lowest byte first, as UTF-32LE has it: 42 30 00 00 becomes 0x3042.
    return static_cast<char32_t>(static_cast<std::uint8_t>(out[0]) | static_cast<std::uint8_t>(out[1]) << 8 |
                                 static_cast<std::uint8_t>(out[2]) << 16 | static_cast<std::uint8_t>(out[3]) << 24);
}

namespace {

// The caller keeps x and y inside the picture, as nothing is checked here. In a picture 640 wide,
// pixel (2, 1) starts at byte (640 + 2) * 3 = 1926.
void setPixel(Picture& p, int x, int y, Rgb c) {
    std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 3;
    p.rgb[at] = c[0];
    p.rgb[at + 1] = c[1];
    p.rgb[at + 2] = c[2];
}

// Draws one character from text cell (row, column) on, `cells` cells wide.
void drawCharacter(Picture& p, int row, int column, int cells, std::uint8_t colour,
                   const std::optional<FontGlyph>& glyph) {
    const Rgb ink = textColours[colour & 7];
    const bool reverse = (colour & reverseBit) != 0;
    const int x0 = (column - 1) * cellWidth, y0 = (row - 1) * cellHeight;
    const int width = cells * cellWidth;
    for (int y = 0; y < cellHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            bool set = false;
            // The leftmost pixel is the highest bit in use: with width 8, x = 0 shifts by 7.
            // Pixels right of a narrow glyph, and a character without a glyph, stay unset.
            if (glyph && x < glyph->width) set = (glyph->rows[static_cast<std::size_t>(y)] >> (glyph->width - 1 - x)) & 1;
            // Reverse writes each pixel of the cell, since the ground takes the ink colour;
            // otherwise unset pixels are left alone and the graphics show through.
            if (reverse) setPixel(p, x0 + x, y0 + y, set ? textColours[0] : ink);
            else if (set) setPixel(p, x0 + x, y0 + y, ink);
        }
    }
}

}  // namespace

Picture fromRgba(std::span<const std::uint8_t> rgba) {
    Picture p{Screen::width, Screen::height, {}};
    p.rgb.reserve(rgba.size() / 4 * 3);
    // Stopping at i + 3 keeps a last group of fewer than 4 bytes from being read.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) p.rgb.insert(p.rgb.end(), &rgba[i], &rgba[i] + 3);
    return p;
}

Picture screenPicture(const ScreenModel& model) { return fromRgba(screenPixels(model)); }

// Same offset as in setPixel, and likewise x and y must lie inside the picture.
std::array<std::uint8_t, 3> Picture::at(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::optional<HexFont> HexFont::load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    HexFont font;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t colon = line.find(':');
        // A line without a colon holds no glyph and is passed over; of two lines for one code
        // point the later counts.
        if (colon == std::string::npos) continue;
        font.bits_[static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = line.substr(colon + 1);
    }
    return font;
}

std::optional<FontGlyph> HexFont::glyph(char32_t codePoint) const {
    auto it = bits_.find(codePoint);
    if (it == bits_.end()) return std::nullopt;
    const std::string& hex = it->second;
    FontGlyph g;
    // With 16 rows, 32 digits give 2 a row, a glyph 8 pixels wide, and 64 digits give 4 a row, 16
    // pixels wide.
    const std::size_t digitsPerRow = hex.size() / g.rows.size();
    if (digitsPerRow != 2 && digitsPerRow != 4) return std::nullopt;
    g.width = static_cast<int>(digitsPerRow) * 4;
    for (std::size_t r = 0; r < g.rows.size(); ++r)
        g.rows[r] = static_cast<std::uint16_t>(std::stoul(hex.substr(r * digitsPerRow, digitsPerRow), nullptr, 16));
    return g;
}

Picture referencePicture(const ScreenModel& model, const HexFont& font) {
    Picture p{Screen::width, Screen::height, std::vector<std::uint8_t>(Screen::width * Screen::height * 3)};
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 0; x < Screen::width; ++x) setPixel(p, x, y, fromPalette(model.pixelColour(x, y)));
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            const ScreenModel::Cell& cell = model.cell(row, column);
            // A cell with byte 0 holds no character, so the graphics under it stay as they are.
            if (cell.byte == 0) continue;
            std::string character(1, static_cast<char>(cell.byte));
            int cells = 1;
            // A lead byte in the last column has no second half to join, so it is looked up alone
            // and finds no glyph.
            if (isShiftJisLeadByte(cell.byte) && column < Screen::columns) {
                character += static_cast<char>(model.cell(row, column + 1).byte);
                cells = 2;
            }
            std::optional<char32_t> codePoint = codePointOf(character);
            drawCharacter(p, row, column, cells, cell.colour, codePoint ? font.glyph(*codePoint) : std::nullopt);
            // Steps over the second half, which would otherwise be drawn again as a character of
            // its own.
            column += cells - 1;
        }
    }
    return p;
}

void writePng(const std::filesystem::path& file, const Picture& picture) {
    std::filesystem::create_directories(file.parent_path());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    int written = png_image_write_to_file(&image, file.c_str(), 0, picture.rgb.data(), 0, nullptr);
    EXPECT_NE(written, 0) << "cannot write " << file << ": " << image.message;
}

Picture readPng(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        ADD_FAILURE() << "cannot read " << file << ": " << image.message;
        return p;
    }
    // Set between the two read calls: libpng converts to this format whatever the file holds, and
    // PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGB;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr))
        ADD_FAILURE() << "cannot decode " << file << ": " << image.message;
    return p;
}

}  // namespace noza::test
