/*
 * Plays a program's terminal output onto a grid of cells, so that a test can ask what stands where
 * and in which colours. Bytes enter through `feed`, which splits them into printable characters
 * for `put` and control sequences for `sequence`; colour and blink changes go on to `attributes`,
 * which alters the pen that later characters are written with. Unfinished characters and sequences
 * wait in `pending_`, so output may be fed in pieces cut anywhere. Whatever the grid doesn't
 * accept is noted in `faults_` and reading goes on.
 */
#include "tests/support/vt_grid.h"

#include <locale.h>
#include <wchar.h>

#include <charconv>

namespace noza::test {

namespace {

// `wcwidth` depends on the thread's locale, so a UTF-8 one is set just for the call and the
// previous one put back. The result is 2 for wide characters, 0 for combining ones and -1 for
// unprintable ones.
int columnsOf(char32_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(utf8);
    const int w = wcwidth(static_cast<wchar_t>(c));
    uselocale(previous);
    return w;
}

std::size_t utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Takes one whole character, never an empty view. The lead byte gives its low bits and each
// further byte six more: E3 81 82 goes 3, C1, 3042 in hexadecimal.
char32_t decode(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    char32_t c = s.size() == 1 ? lead : s.size() == 2 ? (lead & 0x1F) : s.size() == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (std::size_t i = 1; i < s.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return c;
}

std::string hex(unsigned char b) {
    const char* digits = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
}

}  // namespace

VtGrid::VtGrid(bool utf8, int rows, int columns)
    : utf8_(utf8), rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

// Rows and columns count from 1, stored row by row: with 80 columns, row 2 column 1 is index 80.
// The range isn't checked here, so callers must keep within the screen.
VtGrid::Cell& VtGrid::cell(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

const VtGrid::Cell& VtGrid::at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

// `length` counts columns, not characters: two columns over a wide character give that one
// character. Columns beyond the right edge are left out.
std::string VtGrid::text(int row, int column, int length) const {
    std::string s;
    for (int c = column; c < column + length && c <= columns_; ++c)
        if (!at(row, c).secondHalf) s += at(row, c).text;
    return s;
}

// Leaves the cursor and the pen alone, so a test can tell which cells are drawn afterwards.
void VtGrid::scribble() {
    for (Cell& c : cells_) c = Cell{"#", std::nullopt, std::nullopt, false, false};
}

void VtGrid::fault(std::string what) { faults_.push_back(std::move(what)); }

void VtGrid::feed(std::string_view bytes) {
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // A leading ESC in `pending_` means a sequence is being collected; otherwise it holds the
        // first bytes of a UTF-8 character.
        if (!pending_.empty() && pending_[0] == '\x1b') {
            pending_ += ch;
            if (pending_.size() == 2) {
                if (ch != '[') {
                    fault("escape sequence ESC " + hex(b));
                    pending_.clear();
                }
            } else if (b >= 0x40 && b <= 0x7E) {
                // Strips ESC, "[" and the final byte: of the seven bytes of ESC[12;5H, the four of
                // "12;5" remain.
                sequence(std::string_view(pending_).substr(2, pending_.size() - 3), ch);
                pending_.clear();
            } else if (b < 0x20 || b > 0x7E) {
                fault("control sequence cut by byte " + hex(b));
                pending_.clear();
            }
            continue;
        }
        if (b == 0x1B) {
            if (!pending_.empty()) fault("character cut by ESC");
            pending_ = "\x1b";
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            fault("control byte " + hex(b));
            continue;
        }
        // Without UTF-8 each byte fills a column of its own, so a two-byte character lies in two
        // neighbouring cells and `text` joins its bytes again.
        if (!utf8_ || b < 0x80) {
            put(std::string(1, ch), 1);
            continue;
        }
        pending_ += ch;
        if (pending_.size() < utf8Length(static_cast<unsigned char>(pending_[0]))) continue;
        const char32_t c = decode(pending_);
        if ((c >= 0x80 && c < 0xA0) || columnsOf(c) < 1) fault("unprintable character U+" + std::to_string(c));
        // Written even after a fault, in at least one column, so that the cursor still moves on.
        put(pending_, std::max(1, columnsOf(c)));
        pending_.clear();
    }
}

void VtGrid::sequence(std::string_view parameters, char final) {
    std::vector<int> values;
    // `<=` makes an empty field count as 0, also at the end: "" gives one 0, so ESC[m resets the
    // pen, and "5;" gives 5 and 0.
    for (std::size_t start = 0; start <= parameters.size();) {
        std::size_t end = parameters.find(';', start);
        if (end == std::string_view::npos) end = parameters.size();
        int v = 0;
        if (end > start && std::from_chars(parameters.data() + start, parameters.data() + end, v).ptr !=
                               parameters.data() + end)
            fault("parameter " + std::string(parameters));
        values.push_back(v);
        start = end + 1;
    }
    switch (final) {
        case 'H':
            row_ = values.size() > 0 && values[0] > 0 ? values[0] : 1;
            column_ = values.size() > 1 && values[1] > 0 ? values[1] : 1;
            // The position is kept, so text sent there is refused by `put` until the cursor is
            // moved back.
            if (row_ > rows_ || column_ > columns_) fault("cursor moved off the screen");
            return;
        case 'J':
            if (parameters != "2") fault("erase " + std::string(parameters));
            // Erased cells take the pen's background, so a colour set before the erase fills the
            // screen. The cursor stays where it is.
            for (Cell& c : cells_) c = Cell{" ", std::nullopt, pen_.background, false, false};
            return;
        case 'm':
            attributes(values);
            return;
        default:
            fault("sequence CSI " + std::string(parameters) + final);
    }
}

void VtGrid::attributes(const std::vector<int>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int v = values[i];
        if (v == 0) {
            pen_ = Cell{};
        } else if (v == 5 || v == 25) {
            pen_.blink = v == 5;
        } else if ((v == 38 || v == 48) && i + 4 < values.size() && values[i + 1] == 2) {
            // A colour uses five values, and the loop's own step covers one of them: in
            // 38;2;255;0;0;5 the next value looked at is the last 5, which turns on blinking.
            const platform::Rgb c{static_cast<std::uint8_t>(values[i + 2]), static_cast<std::uint8_t>(values[i + 3]),
                                  static_cast<std::uint8_t>(values[i + 4])};
            (v == 38 ? pen_.foreground : pen_.background) = c;
            i += 4;
        } else {
            fault("attribute " + std::to_string(v));
        }
    }
}

void VtGrid::put(std::string text, int width) {
    // A wide character needs both its columns on the screen: at column 80 of 80 it would end at
    // 81, so nothing is written and the cursor stays.
    if (row_ < 1 || row_ > rows_ || column_ < 1 || column_ + width - 1 > columns_) {
        fault("text past the edge: " + text);
        return;
    }
    // Writing over half of a two-column character blanks the other half.
    for (int c = column_; c < column_ + width; ++c) {
        // The cell being overwritten was a right half, so the left half before it loses its
        // character.
        if (cell(row_, c).secondHalf && c > 1) cell(row_, c - 1).text = " ";
        // The cell being overwritten was a left half, so its right half becomes an ordinary blank.
        if (c < columns_ && cell(row_, c + 1).secondHalf) {
            cell(row_, c + 1).text = " ";
            cell(row_, c + 1).secondHalf = false;
        }
    }
    Cell written = pen_;
    written.text = std::move(text);
    written.secondHalf = false;
    cell(row_, column_) = written;
    if (width == 2) {
        written.text = "";
        written.secondHalf = true;
        // The right half has the same colours and blinking but no text, so both columns can be
        // checked for colour while the character is read once.
        cell(row_, column_ + 1) = written;
    }
    // Auto-wrap is off: the cursor stops at the last column.
    column_ = std::min(column_ + width, columns_);
}

}  // namespace noza::test
