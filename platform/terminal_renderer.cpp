#include "platform/terminal_renderer.h"

#include <optional>

#include "base/shift_jis.h"
#include "platform/glyphs.h"

namespace noza::platform {

namespace {

using Look = TerminalRenderer::Look;
using Kind = Look::Kind;

constexpr int cellWidth = 8;
constexpr int cellHeight = 16;
constexpr int halfHeight = cellHeight / 2;
constexpr std::string_view upperHalfBlock = "\xE2\x96\x80";  // U+2580
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

constexpr bool isShiftJisTrailByte(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// A character that leaves its cell empty lets the graphics show through, as on the machine:
// the blank and the ideographic blank (81 40), unless reverse video fills the cell.
constexpr bool isBlank(std::uint8_t lead, std::uint8_t trail, bool wide) {
    return wide ? lead == 0x81 && trail == 0x40 : lead == ' ';
}

std::size_t indexOf(int row, int column) {
    return static_cast<std::size_t>(row - 1) * Screen::columns + static_cast<std::size_t>(column - 1);
}

Rgb fromPalette(ScreenModel::Colour c) {
    // 4 bits to 8: 15 becomes 255.
    return Rgb{static_cast<std::uint8_t>(c.red * 17), static_cast<std::uint8_t>(c.green * 17),
               static_cast<std::uint8_t>(c.blue * 17)};
}

// The eight text colours: bit 0 blue, bit 1 green, bit 2 red.
Rgb textRgb(std::uint8_t code) {
    auto full = [](bool on) { return static_cast<std::uint8_t>(on ? 255 : 0); };
    return Rgb{full(code & 4), full(code & 2), full(code & 1)};
}

struct EntryCounts {
    std::array<std::uint16_t, Screen::paletteEntries> n{};
    EntryCounts& operator+=(const EntryCounts& other) {
        for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<std::uint16_t>(n[i] + other.n[i]);
        return *this;
    }
};

EntryCounts countEntries(const ScreenModel& model, int x0, int y0, int w, int h) {
    EntryCounts counts;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) ++counts.n[model.pixel(x, y)];
    return counts;
}

// The entry that most of the area shows; a tie goes to the lower entry.
Rgb dominantColour(const ScreenModel& model, const EntryCounts& counts) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < counts.n.size(); ++i)
        if (counts.n[i] > counts.n[best]) best = i;
    return fromPalette(model.palette(static_cast<int>(best)));
}

struct CellArea {
    EntryCounts upper, lower;
    EntryCounts whole() const {
        EntryCounts w = upper;
        w += lower;
        return w;
    }
};

CellArea areaOf(const ScreenModel& model, int row, int column) {
    const int x = (column - 1) * cellWidth, y = (row - 1) * cellHeight;
    return CellArea{countEntries(model, x, y, cellWidth, halfHeight),
                    countEntries(model, x, y + halfHeight, cellWidth, halfHeight)};
}

Look graphicsLook(const ScreenModel& model, const CellArea& area, bool utf8) {
    if (!utf8) {
        const Rgb colour = dominantColour(model, area.whole());
        return Look{Kind::graphics, 0, 0, colour, colour, false};
    }
    return Look{Kind::graphics, 0, 0, dominantColour(model, area.upper), dominantColour(model, area.lower), false};
}

// Text in its colour over the graphics; reverse video swaps the two.
Look textLook(Kind kind, std::uint8_t lead, std::uint8_t trail, std::uint8_t code, Rgb beneath) {
    Rgb foreground = textRgb(code), background = beneath;
    if (code & 8) std::swap(foreground, background);
    return Look{kind, lead, trail, foreground, background, (code & 16) != 0};
}

std::string utf8Of(char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    if (c < 0x10000)
        return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
}

// C0 controls and DEL as the Control Pictures U+2400 to U+241F and U+2421.
std::string controlPicture(std::uint8_t b) {
    const unsigned code = b == 0x7F ? 0x2421 : 0x2400 + b;
    return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
}

TerminalRenderer::Glyph utf8Glyph(std::uint8_t lead, std::uint8_t trail, bool wide) {
    if (!wide && (lead < 0x20 || lead == 0x7F)) return {controlPicture(lead), false};
    // The characters and their widths come from a table made when the program was built, not
    // from the C library it runs on: every build sends a terminal the same characters.
    const glyphs::Glyph& g = wide ? glyphs::doubleBytes[static_cast<std::size_t>(glyphs::doubleIndex(lead, trail))]
                                  : glyphs::singleBytes[lead];
    const int wanted = wide ? 2 : 1;
    // The replacement character takes one column.
    if (g.columns < 1 || g.columns > wanted) return {std::string(replacementCharacter), wanted > 1};
    return {utf8Of(g.code), g.columns < wanted};
}

TerminalRenderer::Glyph rawGlyph(std::uint8_t lead, std::uint8_t trail, bool wide) {
    // A lead byte only ever goes out with its trail byte, so the terminal sees one character.
    if (wide) return {std::string{static_cast<char>(lead), static_cast<char>(trail)}, false};
    const bool shown = (lead >= 0x20 && lead < 0x7F) || (lead >= 0xA1 && lead <= 0xDF);
    return {std::string(1, shown ? static_cast<char>(lead) : '?'), false};
}

// Builds the output: cursor moves only where the next cell is not where the cursor stands,
// colour changes only where they differ from the last ones sent.
class Output {
public:
    void moveTo(int row, int column) {
        if (row == row_ && column == column_) return;
        out_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
        row_ = row;
        column_ = column;
    }
    void attributes(std::optional<Rgb> foreground, Rgb background, bool blink) {
        if (foreground && foreground != foreground_) {
            colour(38, *foreground);
            foreground_ = foreground;
        }
        if (background != background_) {
            colour(48, background);
            background_ = background;
        }
        if (blink != blink_) {
            out_ += blink ? "\x1b[5m" : "\x1b[25m";
            blink_ = blink;
        }
    }
    // Text that takes `columns` cells; afterwards the cursor is known only if `sure`.
    void text(std::string_view bytes, int columns, bool sure) {
        out_ += bytes;
        column_ += columns;
        if (!sure || column_ > Screen::columns) row_ = column_ = 0;
    }
    std::string finish() {
        if (!out_.empty()) out_ += "\x1b[0m";
        return std::move(out_);
    }

private:
    void colour(int selector, Rgb c) {
        out_ += "\x1b[" + std::to_string(selector) + ";2;" + std::to_string(c.red) + ";" + std::to_string(c.green) +
                ";" + std::to_string(c.blue) + "m";
    }
    std::string out_;
    int row_ = 0, column_ = 0;  // 0: not known
    std::optional<Rgb> foreground_, background_;
    std::optional<bool> blink_;
};

}  // namespace

TerminalRenderer::Frame TerminalRenderer::lookOf(const ScreenModel& model) const {
    Frame frame;
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns;) {
            const ScreenModel::Cell& cell = model.cell(row, column);
            const CellArea area = areaOf(model, row, column);
            const bool reverse = (cell.colour & 8) != 0;
            const std::size_t i = indexOf(row, column);
            if (isShiftJisLeadByte(cell.byte) && column < Screen::columns &&
                isShiftJisTrailByte(model.cell(row, column + 1).byte)) {
                const std::uint8_t trail = model.cell(row, column + 1).byte;
                const CellArea next = areaOf(model, row, column + 1);
                if (isBlank(cell.byte, trail, true) && !reverse) {
                    frame[i] = graphicsLook(model, area, utf8_);
                    frame[i + 1] = graphicsLook(model, next, utf8_);
                } else {
                    EntryCounts both = area.whole();
                    both += next.whole();
                    frame[i] = textLook(Kind::wideGlyph, cell.byte, trail, cell.colour, dominantColour(model, both));
                    // The second cell looks like the first, so the two always change together
                    // and a terminal never gets half of a character overdrawn.
                    frame[i + 1] = frame[i];
                    frame[i + 1].kind = Kind::wideTail;
                }
                column += 2;
                continue;
            }
            if (cell.byte == 0 || (isBlank(cell.byte, 0, false) && !reverse))
                frame[i] = graphicsLook(model, area, utf8_);
            else
                frame[i] = textLook(Kind::glyph, cell.byte, 0, cell.colour, dominantColour(model, area.whole()));
            ++column;
        }
    }
    return frame;
}

const TerminalRenderer::Glyph& TerminalRenderer::glyphFor(std::uint8_t lead, std::uint8_t trail, bool wide) {
    const auto key = static_cast<std::uint16_t>(wide ? (lead << 8) | trail : lead);
    auto found = glyphs_.find(key);
    if (found == glyphs_.end())
        found = glyphs_.emplace(key, utf8_ ? utf8Glyph(lead, trail, wide) : rawGlyph(lead, trail, wide)).first;
    return found->second;
}

std::string TerminalRenderer::render(const ScreenModel& model) {
    const Frame frame = lookOf(model);
    Output out;
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            const std::size_t i = indexOf(row, column);
            const Look& look = frame[i];
            if (drawnValid_ && look == drawn_[i]) continue;
            // The second cell of a character goes out with the first.
            if (look.kind == Kind::wideTail) continue;
            out.moveTo(row, column);
            if (look.kind == Kind::graphics) {
                const bool flat = look.foreground == look.background;
                out.attributes(flat ? std::nullopt : std::optional(look.foreground), look.background, false);
                out.text(flat ? " " : upperHalfBlock, 1, true);
                continue;
            }
            const bool wide = look.kind == Kind::wideGlyph;
            const Glyph& glyph = glyphFor(look.lead, look.trail, wide);
            out.attributes(look.foreground, look.background, look.blink);
            if (glyph.padded) {
                // Blank both cells first: then the character looks right whether the terminal
                // gives it one column or two.
                out.text("  ", 2, true);
                out.moveTo(row, column);
                out.text(glyph.bytes, 2, false);
            } else {
                out.text(glyph.bytes, wide ? 2 : 1, true);
            }
        }
    }
    drawn_ = frame;
    drawnValid_ = true;
    return out.finish();
}

}  // namespace noza::platform
