#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "tests/support/test_support.h"
#include "tests/support/vt_grid.h"

namespace noza::platform {
namespace {

using test::sjis;
using test::VtGrid;

constexpr int panelEntry = 4;

Rgb shown(ScreenModel::Colour c) {
    return Rgb{static_cast<std::uint8_t>(c.red * 255 / 15), static_cast<std::uint8_t>(c.green * 255 / 15),
               static_cast<std::uint8_t>(c.blue * 255 / 15)};
}

// What a terminal cell shows of the graphics: its upper and its lower half.
struct Halves {
    std::optional<Rgb> upper, lower;
    friend bool operator==(const Halves&, const Halves&) = default;
};
Halves halvesOf(const VtGrid::Cell& c) {
    if (c.text == "\xE2\x96\x80") return {c.foreground, c.background};
    EXPECT_EQ(c.text, " ") << "a cell without a character shows a half block or a blank";
    return {c.background, c.background};
}
Halves flat(Rgb c) { return {c, c}; }

// The Control Pictures character for a C0 control or DEL (U+2400 + byte, U+2421).
std::string controlPicture(unsigned b) {
    return {static_cast<char>(0xE2), static_cast<char>(0x90), static_cast<char>(0x80 + (b == 0x7F ? 0x21 : b))};
}

class TerminalRendererTest : public ::testing::Test {
protected:
    TerminalRendererTest() : model(keyboard) {
        model.setPalette(panelEntry, 7, 6, 6);
        model.fillBox(0, 0, Screen::width - 1, Screen::height - 1, panelEntry);
    }
    // Renders the model into the grid; the output must be nothing a terminal could misread.
    std::string draw(TerminalRenderer& renderer, VtGrid& grid) {
        std::string out = renderer.render(model);
        grid.feed(out);
        for (const std::string& f : grid.faults()) ADD_FAILURE() << "renderer sent " << f;
        return out;
    }
    Rgb panel() const { return shown(model.palette(panelEntry)); }

    test::ScriptedKeyboard keyboard;
    ScreenModel model;
    TerminalRenderer renderer{true};
    VtGrid grid;
};

TEST_F(TerminalRendererTest, TextStandsInItsColourOverTheGraphicsBeneath) {
    struct Case {
        int code;
        Rgb colour;  // the text colour of the code
        bool reverse, blink;
    };
    const std::vector<Case> cases = {
        {0, {0, 0, 0}, false, false},       {1, {0, 0, 255}, false, false},      {2, {0, 255, 0}, false, false},
        {3, {0, 255, 255}, false, false},   {4, {255, 0, 0}, false, false},      {5, {255, 0, 255}, false, false},
        {6, {255, 255, 0}, false, false},   {7, {255, 255, 255}, false, false},  {11, {0, 255, 255}, true, false},
        {14, {255, 255, 0}, true, false},   {18, {0, 255, 0}, false, true},      {22, {255, 255, 0}, false, true},
        {31, {255, 255, 255}, true, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        model.locate(static_cast<int>(i) + 1, 4);
        model.setTextColour(cases[i].code);
        model.print("A");
    }
    draw(renderer, grid);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const VtGrid::Cell& cell = grid.at(static_cast<int>(i) + 1, 4);
        SCOPED_TRACE("colour code " + std::to_string(c.code));
        EXPECT_EQ(cell.text, "A");
        EXPECT_EQ(cell.foreground, c.reverse ? panel() : c.colour);
        EXPECT_EQ(cell.background, c.reverse ? c.colour : panel());
        EXPECT_EQ(cell.blink, c.blink);
    }
}

TEST_F(TerminalRendererTest, CellsWithoutCharacterShowTheUpperAndLowerHalfOfTheirPixels) {
    model.setPalette(1, 15, 10, 10);
    model.setPalette(2, 0, 0, 15);
    model.fillBox(0, 0, 7, 7, 1);   // row 1, column 1: upper half entry 1, lower half panel
    model.fillBox(8, 8, 15, 15, 2);  // column 2: lower half entry 2
    // Column 3: mostly entry 2 with a thin line of entry 1 through each half.
    model.fillBox(16, 0, 23, 15, 2);
    model.drawLine(16, 3, 23, 3, 1);
    model.drawLine(16, 12, 23, 12, 1);
    // Blanks show the graphics too; only reverse video fills them with the text colour.
    model.locate(2, 1);
    model.print(" " + sjis("　"));
    model.setTextColour(9);
    model.print(" ");
    draw(renderer, grid);
    const Rgb one = shown(model.palette(1)), two = shown(model.palette(2));
    EXPECT_EQ(halvesOf(grid.at(1, 1)), (Halves{one, panel()}));
    EXPECT_EQ(halvesOf(grid.at(1, 2)), (Halves{panel(), two}));
    EXPECT_EQ(halvesOf(grid.at(1, 3)), flat(two));
    EXPECT_EQ(halvesOf(grid.at(1, 4)), flat(panel()));
    for (int column = 1; column <= 3; ++column) EXPECT_EQ(halvesOf(grid.at(2, column)), flat(panel())) << column;
    EXPECT_EQ(grid.at(2, 4).background, (Rgb{0, 0, 255}));
}

TEST_F(TerminalRendererTest, ControlBytesInCellsAreShownAsVisibleSubstitutes) {
    // What a song title or track memo may hold: every C0 control, DEL, and whole sequences.
    std::string controls;
    for (unsigned b = 1; b < 0x20; ++b) controls += static_cast<char>(b);
    controls += '\x7F';
    model.locate(1, 1);
    model.print(controls);
    model.locate(2, 1);
    model.print("\x1b[2J\x1b]0;title\x07");
    // Bytes that are no character of their own: 80h, A0h, FDh, a lead byte without its trail.
    model.locate(3, 1);
    model.print(std::string("\x80\xA0\xFD\x81\x0A", 5));

    const std::string out = draw(renderer, grid);
    for (unsigned b = 1; b < 0x20; ++b) EXPECT_EQ(grid.at(1, static_cast<int>(b)).text, controlPicture(b)) << b;
    EXPECT_EQ(grid.at(1, 0x20).text, controlPicture(0x7F));
    EXPECT_EQ(grid.text(2, 1, 14), controlPicture(0x1B) + "[2J" + controlPicture(0x1B) + "]0;title" +
                                       controlPicture(0x07));
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(grid.text(3, 1, 5), replacement + replacement + replacement + replacement + controlPicture(0x0A));
    EXPECT_EQ(out.find('\x07'), std::string::npos);
}

TEST_F(TerminalRendererTest, WithoutUtf8ControlBytesBecomeQuestionMarksAndTextStaysShiftJis) {
    TerminalRenderer raw(false);
    VtGrid rawGrid(false);
    model.locate(1, 1);
    model.print("\x1b[2J\x07" + sjis("ノザ") + "\xFF");
    const std::string out = draw(raw, rawGrid);
    EXPECT_EQ(rawGrid.text(1, 1, 10), "?[2J?" + sjis("ノザ") + "?");
    // One colour per cell: the graphics as blanks on their colour, no UTF-8 block characters.
    EXPECT_EQ(rawGrid.at(1, 20).text, " ");
    EXPECT_EQ(rawGrid.at(1, 20).background, panel());
    EXPECT_EQ(out.find("\xE2\x96\x80"), std::string::npos);
}

TEST_F(TerminalRendererTest, TwoByteCharactersTakeTwoCells) {
    // A wide character, one that the C library counts narrow (the star, in two cells still),
    // a half-width one, and characters up to the last column.
    model.locate(3, 1);
    model.print(sjis("ノザ☆ｱA"));
    model.locate(4, 77);
    model.print("Z" + sjis("の") + "Y");
    draw(renderer, grid);
    EXPECT_EQ(grid.text(3, 1, 8), "ノザ☆ ｱA");
    EXPECT_EQ(grid.at(3, 3).text, "ザ");
    EXPECT_EQ(grid.at(3, 7).text, "ｱ");
    EXPECT_EQ(grid.text(4, 77, 4), "Zの" "Y");
    EXPECT_EQ(grid.at(4, 80).text, "Y");
}

TEST_F(TerminalRendererTest, ASecondRenderSendsOnlyWhatChanged) {
    model.locate(5, 10);
    model.print("HELLO " + sjis("ノザ"));
    draw(renderer, grid);
    EXPECT_EQ(renderer.render(model), "");

    grid.scribble();
    model.locate(5, 11);
    model.print("A");
    model.fillBox(0, 0, 7, 15, 1);
    draw(renderer, grid);
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            const bool redrawn = (row == 5 && column == 11) || (row == 1 && column == 1);
            EXPECT_EQ(grid.at(row, column).text != "#", redrawn) << row << "," << column;
        }
    }
    EXPECT_EQ(grid.at(5, 11).text, "A");
    EXPECT_EQ(halvesOf(grid.at(1, 1)), flat(shown(model.palette(1))));

    renderer.invalidate();
    grid.scribble();
    draw(renderer, grid);
    EXPECT_EQ(grid.text(5, 10, 10), "HALLO ノザ");
    EXPECT_EQ(halvesOf(grid.at(25, 80)), flat(panel()));
}

TEST_F(TerminalRendererTest, APaletteChangeRecoloursEveryCellOfThatEntryAtOnce) {
    model.fillBox(320, 0, 639, 399, 1);
    model.locate(10, 5);
    model.print("X");
    draw(renderer, grid);
    grid.scribble();
    model.setPalette(panelEntry, 0, 0, 15);
    draw(renderer, grid);
    const Rgb blue{0, 0, 255};
    for (int row = 1; row <= Screen::rows; ++row) {
        for (int column = 1; column <= Screen::columns; ++column) {
            if (column > 40) {
                EXPECT_EQ(grid.at(row, column).text, "#") << "entry 1 is not redrawn: " << row << "," << column;
            } else if (row != 10 || column != 5) {
                EXPECT_EQ(halvesOf(grid.at(row, column)), flat(blue)) << row << "," << column;
            }
        }
    }
    EXPECT_EQ(grid.at(10, 5).text, "X");
    EXPECT_EQ(grid.at(10, 5).background, blue);
}

TEST_F(TerminalRendererTest, OverwritingPartOfATwoCellCharacterRedrawsItsOtherHalf) {
    struct Case {
        std::string first;
        int column;
        std::string second;
        std::string shown;  // row 1 from column 1, six cells
    };
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {sjis("ノ"), 2, "1", replacement + "1    "},  // the trail byte replaced: a lead byte alone
        {sjis("ノ"), 1, "x", "xm    "},              // the lead byte replaced: the trail is a letter
        {"x" + sjis("ノ"), 1, sjis("ザ"), "ザm   "},  // a character half a place to the left
        {sjis("ノザ"), 3, "1", "ノ1U  "},             // the second one cut in two
        {sjis("ノ"), 1, "  ", "      "},              // blanked: the graphics show again
    };
    for (const Case& c : cases) {
        ScreenModel m(keyboard);
        TerminalRenderer r(true);
        VtGrid g;
        m.locate(1, 1);
        m.print(c.first);
        g.feed(r.render(m));
        m.locate(1, c.column);
        m.print(c.second);
        g.feed(r.render(m));
        EXPECT_EQ(g.text(1, 1, 6), c.shown) << c.first << " then " << c.second << " at column " << c.column;
        EXPECT_TRUE(g.faults().empty());
    }
}

}  // namespace
}  // namespace noza::platform
