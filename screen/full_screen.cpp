/*
 * Draws what the full screens share: palette, background panel, bevelled frame and name line.
 * openFullScreen has to come first, since it clears the screen and paints the panel over which
 * drawFrame then lays its bars and lines. Shapes name palette entries, not colours, so both colour
 * sets share the same drawing code.
 */
#include "screen/full_screen.h"

#include <array>
#include <string>

#include "screen/texts.h"

namespace noza {

namespace {

struct PaletteEntry {
    int entry, red, green, blue;
};
// Entry 1: inner face of the bars; 2: their middle band; 3: outer band and thin lines;
// 4: background panel.
constexpr std::array<PaletteEntry, 4> normalPalette{{{1, 15, 10, 10}, {2, 15, 8, 8}, {3, 15, 6, 6}, {4, 7, 6, 6}}};
// Must set the same entries as normalPalette, or a switch would leave a colour of the other set
// behind.
constexpr std::array<PaletteEntry, 4> lcdPalette{{{1, 0, 15, 15}, {2, 15, 0, 15}, {3, 15, 0, 0}, {4, 0, 0, 0}}};

constexpr int barCoreEntry = 1;
constexpr int barMiddleEntry = 2;
constexpr int barOuterEntry = 3;
constexpr int panelEntry = 4;

}  // namespace

void applyPalette(Screen& screen, bool lcdColours) {
    for (const PaletteEntry& p : lcdColours ? lcdPalette : normalPalette)
        screen.setPalette(p.entry, p.red, p.green, p.blue);
}

void openFullScreen(Screen& screen, const ConversionOptions& options) {
    screen.setDisplayMode();
    screen.setTextColour(colourCode::normal, 0);
    screen.clearScreen();
    screen.hideFunctionKeyLine();
    applyPalette(screen, options.lcdColours);
    screen.fillBox(5, 5, Screen::width - 6, Screen::height - 6, panelEntry);
}

void drawFrame(Screen& screen, std::span<const FrameSegment> bars, std::span<const FrameSegment> lines) {
    struct Pass {
        int grow, entry;
    };
    // Widest first, as each pass paints over the last: a bar at y 7 fills 2 to 12, then 4 to 10,
    // then 7 alone.
    for (Pass pass : {Pass{5, barOuterEntry}, Pass{3, barMiddleEntry}, Pass{0, barCoreEntry}}) {
        for (const FrameSegment& b : bars) {
            if (b.x1 == -1) break;
            screen.fillBox(b.x1 - pass.grow, b.y1 - pass.grow, b.x2 + pass.grow, b.y2 + pass.grow, pass.entry);
        }
    }
    for (const FrameSegment& l : lines) {
        // A list without the end mark simply runs to the span's end.
        if (l.x1 == -1) break;
        screen.drawLine(l.x1, l.y1, l.x2, l.y2, barOuterEntry);
    }
}

void printNameLine(Screen& screen) {
    screen.locate(2, 3);
    screen.printLine(std::string(text::screenNameLabel) + std::string(text::versionKana));
}

}  // namespace noza
