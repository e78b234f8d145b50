#pragma once
#include <array>
#include <cstddef>
#include <span>

#include "base/conversion_options.h"
#include "screen/screen.h"

namespace noza {

// A frame segment in pixels; a list of them ends at the first segment whose x1 is -1.
struct FrameSegment {
    int x1, y1, x2, y2;
};
inline constexpr FrameSegment endOfSegments{-1, 0, 0, 0};

// The bars of every full screen: the outer frame and the header strip, split after the name.
inline constexpr std::array<FrameSegment, 6> outerFrameBars{
    FrameSegment{7, 7, 632, 7}, FrameSegment{632, 7, 632, 392}, FrameSegment{7, 391, 632, 392},
    FrameSegment{7, 7, 7, 392}, FrameSegment{7, 40, 632, 40},   FrameSegment{245, 8, 245, 40},
};

// A full screen's list of bars: the outer ones, the screen's own, the end mark.
template <std::size_t count>
constexpr std::array<FrameSegment, outerFrameBars.size() + count + 1> fullScreenBars(
    const std::array<FrameSegment, count>& own) {
    std::array<FrameSegment, outerFrameBars.size() + count + 1> bars{};
    std::size_t next = 0;
    for (const FrameSegment& bar : outerFrameBars) bars[next++] = bar;
    for (const FrameSegment& bar : own) bars[next++] = bar;
    bars[next] = endOfSegments;
    return bars;
}

// Where a text field of a full screen starts and how many cells it may take.
struct ScreenField {
    int row;
    int column;
    int width;
};

// Sets palette entries 1 to 4 from the LCD set or the normal set.
void applyPalette(Screen& screen, bool lcdColours);

// The set-up both full screens start with: display mode, colour 7, cleared screen without the
// function-key line, the palette, and the background panel inside a 5-pixel black margin.
void openFullScreen(Screen& screen, const ConversionOptions& options);

// Bevelled bars in three passes over the whole list, so crossing bars merge into one lattice,
// then the thin lines.
void drawFrame(Screen& screen, std::span<const FrameSegment> bars, std::span<const FrameSegment> lines);

// Row 2 of both full screens: the program's name and its version in kana, as one line.
void printNameLine(Screen& screen);

}  // namespace noza
