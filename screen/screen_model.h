#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace noza {

// The display held in memory: every Screen operation acts here, tests look at the cells,
// pixels and palette directly, and a renderer shows the model on a real terminal.
class ScreenModel : public Screen {
public:
    struct Cell {
        std::uint8_t byte = 0;  // 0: no character, the graphics show through
        std::uint8_t colour = colourCode::normal;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct Colour {
        std::uint8_t red = 0, green = 0, blue = 0;  // 0 to 15 each
        friend bool operator==(const Colour&, const Colour&) = default;
    };

    explicit ScreenModel(Keyboard& keyboard);

    void setDisplayMode() override { displayModeSet_ = true; }
    void setTextColour(int code, int background = 0) override;
    void clearScreen() override;
    void hideFunctionKeyLine() override { functionKeyLineHidden_ = true; }
    void locate(int row, int column) override;
    void print(std::string_view bytes) override;
    void printLine(std::string_view bytes) override;
    void fillBox(int x1, int y1, int x2, int y2, int entry) override;
    void drawLine(int x1, int y1, int x2, int y2, int entry) override;
    void setPalette(int entry, int red, int green, int blue) override;
    std::optional<Key> pollKey() override { return keyboard_.pollKey(); }
    Key waitKey() override { return keyboard_.waitKey(); }
    void leaveDisplay() override { displayLeft_ = true; }

    // What the model holds, for the renderer and for tests.
    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    // The bytes of a row from a column on, `length` cells long (0 bytes shown as blanks).
    std::string text(int row, int column, int length) const;
    std::uint8_t pixel(int x, int y) const {
        return pixels_.empty() ? 0 : pixels_[static_cast<std::size_t>(y) * width + x];
    }
    Colour palette(int entry) const { return palette_[static_cast<std::size_t>(entry)]; }
    Colour pixelColour(int x, int y) const { return palette(pixel(x, y)); }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    int textColour() const { return colour_; }
    bool displayModeSet() const { return displayModeSet_; }
    bool functionKeyLineHidden() const { return functionKeyLineHidden_; }
    bool displayLeft() const { return displayLeft_; }

private:
    static std::size_t index(int row, int column) {
        return static_cast<std::size_t>(row - 1) * columns + static_cast<std::size_t>(column - 1);
    }
    void putByte(std::uint8_t byte);
    void newLine();
    void plot(int x, int y, int entry);

    Keyboard& keyboard_;
    std::array<Cell, rows * columns> cells_{};
    // Entry 0 everywhere until the first drawing, which makes the 256 KB of them: a run that
    // only logs never fills them.
    std::vector<std::uint8_t> pixels_;
    std::array<Colour, paletteEntries> palette_;
    int row_ = 1;
    int column_ = 1;
    int colour_ = colourCode::normal;
    bool pendingTrail_ = false;  // the next byte is the second byte of a two-byte character
    bool displayModeSet_ = false;
    bool functionKeyLineHidden_ = false;
    bool displayLeft_ = false;
};

}  // namespace noza
