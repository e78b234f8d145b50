#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal_renderer.h"

namespace noza::test {

// A small terminal for checking the renderer's output without a real one. It understands
// exactly what a full-screen display needs: cursor moves (CSI row;column H), clearing
// (CSI 2 J) and the attributes reset, blink on and off and truecolour foreground and
// background. Anything else that is not printable text (another control byte or sequence,
// text past the last column) is written down as a fault. A character the C library counts
// as two columns wide takes two cells, and writing over either half blanks the other, as
// terminals do.
class VtGrid {
public:
    struct Cell {
        std::string text = " ";
        std::optional<platform::Rgb> foreground, background;  // nothing: the terminal's default
        bool blink = false;
        bool secondHalf = false;  // the right half of a two-column character
    };

    // In a UTF-8 grid the bytes are UTF-8 characters; otherwise every byte from 20h up takes
    // one cell.
    explicit VtGrid(bool utf8 = true, int rows = 25, int columns = 80);

    void feed(std::string_view bytes);

    const Cell& at(int row, int column) const;
    // The texts of a row's cells from `column` on, `length` cells (second halves left out).
    std::string text(int row, int column, int length) const;
    // Marks every cell with "#", so that a test sees which cells the next output draws.
    void scribble();
    const std::vector<std::string>& faults() const { return faults_; }

private:
    void sequence(std::string_view parameters, char final);
    void attributes(const std::vector<int>& values);
    void put(std::string text, int width);
    Cell& cell(int row, int column);
    void fault(std::string what);

    bool utf8_;
    int rows_, columns_;
    std::vector<Cell> cells_;
    int row_ = 1, column_ = 1;
    Cell pen_;
    std::string pending_;  // an escape sequence or UTF-8 character not yet complete
    std::vector<std::string> faults_;
};

}  // namespace noza::test
