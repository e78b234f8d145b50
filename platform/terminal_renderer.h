#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "screen/screen_model.h"

namespace noza::platform {

// A colour as a truecolour terminal takes it, 8 bits per red, green and blue.
struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Shows a ScreenModel on a terminal, one terminal cell per text cell from the top left corner.
// A cell with a character shows it in its text colour over the colour of the graphics beneath
// it; a cell without one shows its 8 x 16 pixels as two 8 x 8 halves (an upper half block in
// the upper colour over the lower colour; in a locale without UTF-8 one colour per cell).
// It remembers what it last drew and sends only the cells that look different now, so a
// palette change redraws exactly the cells that show that entry.
class TerminalRenderer {
public:
    explicit TerminalRenderer(bool utf8) : utf8_(utf8) {}

    // The bytes that bring the terminal from the last frame to the model; empty when nothing
    // looks different.
    std::string render(const ScreenModel& model);

    // The terminal was cleared (or lost what it showed): the next render draws every cell.
    void invalidate() { drawnValid_ = false; }

    // What a terminal cell shows.
    struct Look {
        enum class Kind : std::uint8_t { graphics, glyph, wideGlyph, wideTail };
        Kind kind = Kind::graphics;
        std::uint8_t lead = 0, trail = 0;
        Rgb foreground, background;  // graphics: the upper and the lower half
        bool blink = false;
        friend bool operator==(const Look&, const Look&) = default;
    };
    static constexpr std::size_t cellCount = static_cast<std::size_t>(Screen::rows) * Screen::columns;
    using Frame = std::array<Look, cellCount>;

    // The characters sent for one cell's character: UTF-8 or the locale's raw bytes, never a
    // control byte. `padded`: the terminal may count a two-cell character as one column.
    struct Glyph {
        std::string bytes;
        bool padded = false;
    };

private:
    Frame lookOf(const ScreenModel& model) const;
    const Glyph& glyphFor(std::uint8_t lead, std::uint8_t trail, bool wide);

    bool utf8_;
    bool drawnValid_ = false;
    Frame drawn_{};
    std::unordered_map<std::uint16_t, Glyph> glyphs_;
};

}  // namespace noza::platform
