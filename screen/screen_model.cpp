/*
 * Keeps the display in memory: a grid of text cells, a buffer of palette entries for the pixels,
 * and the palette. Printed text goes byte by byte through putByte, which stores each byte with the
 * current colour and advances the cursor, wrapping or scrolling through newLine. Boxes and lines
 * go through plot, which clips them pixel by pixel. Text and graphics stay apart, so scrolling
 * moves only the cells.
 */
#include "screen/screen_model.h"

#include <algorithm>
#include <cstdlib>

#include "base/shift_jis.h"

namespace noza {

namespace {
// The palette the machine starts with: the eight digital colours, dim and bright.
constexpr std::array<ScreenModel::Colour, Screen::paletteEntries> startPalette{{
    {0, 0, 0}, {0, 0, 7}, {7, 0, 0}, {7, 0, 7}, {0, 7, 0}, {0, 7, 7}, {7, 7, 0}, {7, 7, 7},
    {4, 4, 4}, {0, 0, 15}, {15, 0, 0}, {15, 0, 15}, {0, 15, 0}, {0, 15, 15}, {15, 15, 0}, {15, 15, 15},
}};
}  // namespace

ScreenModel::ScreenModel(Keyboard& keyboard) : keyboard_(keyboard), palette_(startPalette) {}

// The five bits kept are the colour (0 to 7), reverse (8) and blinking (16).
void ScreenModel::setTextColour(int code, int /*background: always 0*/) { colour_ = code & 31; }

// The text colour and the palette outlast a clearing.
void ScreenModel::clearScreen() {
    cells_.fill(Cell{});
    std::fill(pixels_.begin(), pixels_.end(), 0);
    row_ = 1;
    column_ = 1;
    pendingTrail_ = false;
}

void ScreenModel::locate(int row, int column) {
    row_ = std::clamp(row, 1, rows);
    column_ = std::clamp(column, 1, columns);
    // A lead byte still without its trail is forgotten, so the next byte is judged afresh at the
    // new place.
    pendingTrail_ = false;
}

void ScreenModel::newLine() {
    column_ = 1;
    if (row_ < rows) {
        ++row_;
        return;
    }
    // The text grid scrolls up by one row; the graphics stay.
    std::copy(cells_.begin() + columns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - columns, cells_.end(), Cell{});
}

void ScreenModel::putByte(std::uint8_t byte) {
    // A two-byte character never straddles two rows: at the last column it starts the next.
    if (!pendingTrail_ && isShiftJisLeadByte(byte) && column_ == columns) newLine();
    // The flag decides, not the byte alone, since a trail byte may lie in the lead range: of 0x83
    // 0x83 the first sets the flag and the second clears it.
    pendingTrail_ = !pendingTrail_ && isShiftJisLeadByte(byte);
    cells_[index(row_, column_)] = Cell{byte, static_cast<std::uint8_t>(colour_)};
    // Wraps as soon as the last column is written: printLine of 80 bytes from column 1 of row 5
    // ends on row 7, and filling row 25 scrolls.
    if (column_ == columns) {
        newLine();
    } else {
        ++column_;
    }
}

void ScreenModel::print(std::string_view bytes) {
    for (char c : bytes) putByte(static_cast<std::uint8_t>(c));
}

void ScreenModel::printLine(std::string_view bytes) {
    print(bytes);
    newLine();
    pendingTrail_ = false;
}

std::string ScreenModel::text(int row, int column, int length) const {
    std::string s;
    // Stops at the row's end instead of wrapping: column 78 with length 5 gives three characters.
    for (int c = column; c < column + length && c <= columns; ++c) {
        std::uint8_t b = cell(row, c).byte;
        s += static_cast<char>(b == 0 ? ' ' : b);
    }
    return s;
}

void ScreenModel::plot(int x, int y, int entry) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // The buffer is made at the first pixel inside the screen; until then it may be empty.
    if (pixels_.empty()) pixels_.resize(static_cast<std::size_t>(width) * height);
    pixels_[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(entry & 15);
}

void ScreenModel::fillBox(int x1, int y1, int x2, int y2, int entry) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) plot(x, y, entry);
}

void ScreenModel::drawLine(int x1, int y1, int x2, int y2, int entry) {
    // Bresenham, both end points included.
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    // `dy` is kept negative, so one error term steers both axes. From (0,0) to (2,1) it starts at
    // 2 - 1 = 1, and the pixels are (0,0), (1,1), (2,1).
    int err = dx + dy;
    while (true) {
        plot(x1, y1, entry);
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void ScreenModel::setPalette(int entry, int red, int green, int blue) {
    // Entry and levels wrap to four bits: 16 becomes 0.
    palette_[static_cast<std::size_t>(entry & 15)] =
        Colour{static_cast<std::uint8_t>(red & 15), static_cast<std::uint8_t>(green & 15),
               static_cast<std::uint8_t>(blue & 15)};
}

}  // namespace noza
