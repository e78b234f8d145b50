#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "screen/full_screen.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

struct FullScreen {
    explicit FullScreen(bool lcd) : model(keyboard) {
        ConversionOptions options;
        options.lcdColours = lcd;
        openFullScreen(model, options);
    }
    test::ScriptedKeyboard keyboard;
    ScreenModel model;
};

struct PanelCase {
    bool lcd;
    ScreenModel::Colour panel;
};

void PrintTo(const PanelCase& c, std::ostream* os) {
    *os << (c.lcd ? "LCD" : "normal") << " colours, panel " << int{c.panel.red} << " " << int{c.panel.green} << " "
        << int{c.panel.blue};
}

class PanelColour : public testing::TestWithParam<PanelCase> {};

TEST_P(PanelColour, FollowsTheLcdFlag) {
    FullScreen s(GetParam().lcd);
    EXPECT_TRUE(s.model.displayModeSet());
    EXPECT_TRUE(s.model.functionKeyLineHidden());
    EXPECT_EQ(s.model.textColour(), colourCode::normal);
    EXPECT_EQ(s.model.palette(4), GetParam().panel);
    // The panel covers (5, 5)-(634, 394); the margin outside it stays black entry 0.
    for (auto [x, y] : {std::pair{5, 5}, {320, 200}, {634, 394}}) {
        EXPECT_EQ(s.model.pixel(x, y), 4) << x << "," << y;
        EXPECT_EQ(s.model.pixelColour(x, y), GetParam().panel) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{4, 200}, {320, 4}, {635, 200}, {320, 395}})
        EXPECT_EQ(s.model.pixel(x, y), 0) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Sets, PanelColour,
                         testing::Values(PanelCase{false, {7, 6, 6}}, PanelCase{true, {0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.lcd ? "lcdColours" : "normalColours"); });

// The graphics are entry 0 before anything is drawn, what is drawn stays where it was drawn,
// and a cleared screen is entry 0 again, ready for more.
TEST(Graphics, AreEntryZeroUntilDrawnAndAfterAClear) {
    test::ScriptedKeyboard keyboard;
    ScreenModel model(keyboard);
    const std::pair<int, int> corners[] = {{0, 0}, {639, 0}, {0, 399}, {639, 399}, {320, 200}};
    for (auto [x, y] : corners) EXPECT_EQ(model.pixel(x, y), 0) << "new " << x << "," << y;
    model.fillBox(630, 390, 639, 399, 5);
    model.drawLine(0, 0, 9, 0, 6);
    EXPECT_EQ(model.pixel(639, 399), 5);
    EXPECT_EQ(model.pixel(629, 399), 0);
    EXPECT_EQ(model.pixel(9, 0), 6);
    EXPECT_EQ(model.pixel(10, 0), 0);
    EXPECT_EQ(model.pixel(320, 200), 0);
    model.clearScreen();
    for (auto [x, y] : corners) EXPECT_EQ(model.pixel(x, y), 0) << "cleared " << x << "," << y;
    model.fillBox(0, 0, 1, 1, 3);
    EXPECT_EQ(model.pixel(1, 1), 3);
    EXPECT_EQ(model.pixelColour(1, 1), model.palette(3));
}

TEST(Palette, ApplyingItAgainRecoloursWhatIsDrawn) {
    FullScreen s(false);
    applyPalette(s.model, true);
    EXPECT_EQ(s.model.pixelColour(320, 200), (ScreenModel::Colour{0, 0, 0}));
    EXPECT_EQ(s.model.palette(1), (ScreenModel::Colour{0, 15, 15}));
    EXPECT_EQ(s.model.palette(2), (ScreenModel::Colour{15, 0, 15}));
    EXPECT_EQ(s.model.palette(3), (ScreenModel::Colour{15, 0, 0}));
    applyPalette(s.model, false);
    EXPECT_EQ(s.model.palette(1), (ScreenModel::Colour{15, 10, 10}));
    EXPECT_EQ(s.model.palette(3), (ScreenModel::Colour{15, 6, 6}));
}

// A cut across one bar, 13 pixels from outside the band to outside it again.
struct BandCase {
    const char* name;
    FrameSegment bar;
    bool acrossY;  // the cut runs down the screen (a horizontal bar)
    int fixed;     // the coordinate along the bar where it is cut
    int from;      // the first pixel of the cut
};

void PrintTo(const BandCase& c, std::ostream* os) {
    *os << c.name << " bar from " << c.bar.x1 << "," << c.bar.y1 << " to " << c.bar.x2 << "," << c.bar.y2 << ", cut at "
        << (c.acrossY ? "x " : "y ") << c.fixed << " from " << (c.acrossY ? "y " : "x ") << c.from;
}

class BarBand : public testing::TestWithParam<BandCase> {};

TEST_P(BarBand, IsElevenPixelsOfOuterMiddleCoreMiddleOuter) {
    const BandCase& c = GetParam();
    FullScreen s(false);
    const FrameSegment bars[] = {c.bar, endOfSegments};
    drawFrame(s.model, bars, std::span<const FrameSegment>(&endOfSegments, 1));
    const std::vector<int> expected{4, 3, 3, 2, 2, 2, 1, 2, 2, 2, 3, 3, 4};
    std::vector<int> cut;
    for (int i = 0; i < static_cast<int>(expected.size()); ++i)
        cut.push_back(c.acrossY ? s.model.pixel(c.fixed, c.from + i) : s.model.pixel(c.from + i, c.fixed));
    EXPECT_EQ(cut, expected);
}

INSTANTIATE_TEST_SUITE_P(Bars, BarBand,
                         testing::Values(BandCase{"horizontal", {100, 150, 300, 150}, true, 200, 144},
                                         BandCase{"vertical", {400, 100, 400, 300}, false, 200, 394}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Frame, CrossingBarsKeepBothCoresWhole) {
    FullScreen s(false);
    const FrameSegment bars[] = {{100, 200, 300, 200}, {200, 100, 200, 300}, endOfSegments};
    drawFrame(s.model, bars, std::span<const FrameSegment>(&endOfSegments, 1));
    // Drawn bar by bar, the second bar's outer band would cut the first one's core at x 195.
    for (int x = 100; x <= 300; ++x) EXPECT_EQ(s.model.pixel(x, 200), 1) << "x " << x;
    for (int y = 100; y <= 300; ++y) EXPECT_EQ(s.model.pixel(200, y), 1) << "y " << y;
    // Where the middle bands meet, no outer band is drawn over them either.
    EXPECT_EQ(s.model.pixel(197, 197), 2);
    EXPECT_EQ(s.model.pixel(196, 196), 3);
}

TEST(Frame, ThinLinesUseTheOuterEntryAndAListEndsAtMinusOne) {
    FullScreen s(false);
    const FrameSegment lines[] = {{20, 30, 60, 30}, endOfSegments, {20, 50, 60, 50}};
    drawFrame(s.model, std::span<const FrameSegment>(&endOfSegments, 1), lines);
    EXPECT_EQ(s.model.pixel(20, 30), 3);
    EXPECT_EQ(s.model.pixel(60, 30), 3);
    EXPECT_EQ(s.model.pixel(40, 31), 4);
    EXPECT_EQ(s.model.pixel(40, 50), 4) << "a segment after the end mark is not drawn";
}

}  // namespace
}  // namespace noza
