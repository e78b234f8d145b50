#include "screen/option_screen.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "screen/full_screen.h"
#include "screen/texts.h"

namespace noza {

namespace {

// The outer bars, then the help strip and the bottom strip.
constexpr auto optionBars = fullScreenBars(std::array{FrameSegment{7, 296, 632, 296}, FrameSegment{7, 344, 632, 344}});

// The line after the name, one line between item rows every 32 pixels, and the column lines:
// a triple one after the titles, a single one between the answers.
constexpr std::array optionLines{
    FrameSegment{98, 13, 98, 34},    FrameSegment{11, 72, 628, 72},   FrameSegment{11, 104, 628, 104},
    FrameSegment{11, 136, 628, 136}, FrameSegment{11, 168, 628, 168}, FrameSegment{11, 200, 628, 200},
    FrameSegment{11, 232, 628, 232}, FrameSegment{11, 264, 628, 264}, FrameSegment{213, 73, 213, 292},
    FrameSegment{214, 73, 214, 292}, FrameSegment{215, 73, 215, 292}, FrameSegment{423, 73, 423, 292},
    endOfSegments,
};

template <bool ConversionOptions::*flag, bool secondWhenSet>
constexpr OptionBinding flagBinding{
    [](const ConversionOptions& o) { return o.*flag == secondWhenSet; },
    [](ConversionOptions& o) { o.*flag = !(o.*flag); },
};

// The first answer ("play it slower") stands for the longer step.
constexpr OptionBinding exclusiveStepBinding{
    [](const ConversionOptions& o) { return o.exclusiveStep == normalExclusiveStep; },
    [](ConversionOptions& o) {
        o.exclusiveStep = o.exclusiveStep == normalExclusiveStep ? slowExclusiveStep : normalExclusiveStep;
    },
};

struct ItemBinding {
    OptionBinding binding;
    bool switchesPalette;
    bool ConversionOptions::*helpSwitch = nullptr;
};

// In screen order, with the texts of the same place in the text table.
constexpr std::array itemBindings{
    ItemBinding{flagBinding<&ConversionOptions::bank127, false>, false},
    ItemBinding{flagBinding<&ConversionOptions::cm64Reset, true>, false},
    ItemBinding{flagBinding<&ConversionOptions::gsSetup, false>, false},
    ItemBinding{flagBinding<&ConversionOptions::lcdColours, true>, true},
    ItemBinding{flagBinding<&ConversionOptions::cm6NameFromRcp, true>, false},
    ItemBinding{flagBinding<&ConversionOptions::keepWorkFile, true>, false},
    ItemBinding{exclusiveStepBinding, false, &ConversionOptions::earlyModulePacing},
};

constexpr std::size_t itemCount = itemBindings.size();
constexpr int lastItem = static_cast<int>(itemCount);
static_assert(text::optionTitles.size() == itemCount && text::optionFirstAnswers.size() == itemCount &&
                  text::optionSecondAnswers.size() == itemCount && text::optionFirstHelpLines.size() == itemCount &&
                  text::optionSecondHelpLines.size() == itemCount,
              "every item has its five texts");
static_assert(text::optionPacedHelpLines.size() == 2, "the help with /W has two lines");

// The items with the texts of the language in use, made again each time they are asked for.
const std::array<OptionItem, itemCount>& itemTable() {
    static std::array<OptionItem, itemCount> items{};
    for (std::size_t i = 0; i < itemCount; ++i)
        items[i] = OptionItem{text::optionTitles[i],          text::optionFirstAnswers[i],
                              text::optionSecondAnswers[i],   text::optionFirstHelpLines[i],
                              text::optionSecondHelpLines[i], itemBindings[i].binding,
                              itemBindings[i].switchesPalette, itemBindings[i].helpSwitch};
    for (OptionItem& item : items) {
        if (!item.helpSwitch) continue;
        item.firstHelpLineWithSwitch = text::optionPacedHelpLines[0];
        item.secondHelpLineWithSwitch = text::optionPacedHelpLines[1];
    }
    return items;
}

// Item n stands on row 4 + 2n; its three texts are centred on the three columns of the grid.
constexpr int itemRowBase = 4;
constexpr int itemRowStep = 2;
constexpr int titleCentre = 15;
constexpr int firstAnswerCentre = 41;
constexpr int secondAnswerCentre = 67;
// The grid of the items in pixels: its rows between the lines every 32 pixels from y 72 down
// to the help strip's bar, its columns split by the triple line after the titles and the line
// between the answers.
constexpr int gridTop = 72;
constexpr int gridRowHeight = 32;
constexpr int gridLeft = 11;
constexpr int gridRight = 628;
constexpr int firstAnswerLeft = 216;
constexpr int secondAnswerLeft = 424;

constexpr ScreenField firstHelpLine{20, 3, 76};
constexpr ScreenField secondHelpLine{21, 3, 76};

void printAt(Screen& screen, int row, int column, int colour, std::string_view text) {
    screen.setTextColour(colour);
    screen.locate(row, column);
    screen.print(text);
}

void drawItem(Screen& screen, const ConversionOptions& options, int number, bool underCursor) {
    const OptionItem& item = itemTable()[static_cast<std::size_t>(number - 1)];
    const bool second = item.binding.secondChosen(options);
    if (item.switchesPalette) applyPalette(screen, options.lcdColours);
    const int row = itemRowBase + itemRowStep * number;
    const int chosen = underCursor ? colourCode::cursorAnswer : colourCode::chosenAnswer;
    const auto length = [](std::string_view t) { return static_cast<int>(t.size()); };
    printAt(screen, row, centredColumn(titleCentre, length(item.title)),
            underCursor ? colourCode::cursorTitle : colourCode::normal, item.title);
    printAt(screen, row, centredColumn(firstAnswerCentre, length(item.firstAnswer)),
            second ? colourCode::normal : chosen, item.firstAnswer);
    printAt(screen, row, centredColumn(secondAnswerCentre, length(item.secondAnswer)),
            second ? chosen : colourCode::normal, item.secondAnswer);
}

void drawHelp(Screen& screen, const OptionItem& item, const ConversionOptions& options) {
    const bool withSwitch = item.helpSwitch && options.*item.helpSwitch;
    drawHelpStrip(screen, withSwitch ? item.firstHelpLineWithSwitch : item.firstHelpLine,
                  withSwitch ? item.secondHelpLineWithSwitch : item.secondHelpLine);
}

void openOptionScreen(Screen& screen, const ConversionOptions& options, std::string_view chosenCm6) {
    openFullScreen(screen, options);
    drawFrame(screen, optionBars, optionLines);
    printNameLine(screen);
    screen.locate(4, 16);
    // A CM6 file named on the command line is the one of the run, whatever the items say.
    screen.printLine(chosenCm6.empty() ? std::string(text::optionWelcomeLine)
                                       : std::string(text::optionChosenCm6Opening) + std::string(chosenCm6) +
                                             std::string(text::optionChosenCm6Closing));
    screen.locate(23, 3);
    screen.print(text::optionCursorHint);
    screen.locate(24, 3);
    screen.print(text::optionReturnHint);
    screen.locate(1, 1);
}

// The cursor after a special key; left and right flip the cursor item instead of moving.
int actOnSpecialKey(std::uint8_t code, int cursor, ConversionOptions& options) {
    switch (code) {
        case keyCode::cursorUp:
            return cursor == 1 ? lastItem : cursor - 1;
        case keyCode::cursorDown:
            return cursor == lastItem ? 1 : cursor + 1;
        case keyCode::cursorLeft:
        case keyCode::cursorRight:
            itemTable()[static_cast<std::size_t>(cursor - 1)].binding.flip(options);
            return cursor;
        default:
            return cursor;
    }
}

bool isReturn(const Key& key) { return !key.special && key.code == keyCode::returnKey; }

}  // namespace

std::span<const OptionItem> optionItems() { return itemTable(); }

void drawHelpStrip(Screen& screen, std::string_view first, std::string_view second) {
    screen.setTextColour(colourCode::normal);
    for (const ScreenField& line : {firstHelpLine, secondHelpLine}) {
        screen.locate(line.row, line.column);
        screen.print(std::string(static_cast<std::size_t>(line.width), ' '));
    }
    screen.locate(firstHelpLine.row, firstHelpLine.column);
    screen.print(first);
    screen.locate(secondHelpLine.row, secondHelpLine.column);
    screen.print(second);
}

int centredColumn(int centreColumn, int length) {
    const int twice = 2 * centreColumn - length;
    if (twice % 2 == 0) return twice / 2;
    const int below = (twice - 1) / 2;
    return below % 2 == 0 ? below : below + 1;
}

void drawOptionItems(Screen& screen, const ConversionOptions& options, int cursor) {
    for (int n = 1; n <= lastItem; ++n) drawItem(screen, options, n, n == cursor);
    drawHelp(screen, itemTable()[static_cast<std::size_t>(cursor - 1)], options);
}

OptionScreen::OptionScreen(Screen& screen, ConversionOptions& options, std::string_view chosenCm6)
    : screen_(screen), options_(options) {
    openOptionScreen(screen, options, chosenCm6);
    drawOptionItems(screen, options, cursor_);
}

bool OptionScreen::press(const Key& key) {
    if (isReturn(key)) return true;
    if (!key.special) return false;
    cursor_ = actOnSpecialKey(key.code, cursor_, options_);
    drawOptionItems(screen_, options_, cursor_);
    return false;
}

bool OptionScreen::pointAt(int x, int y) {
    if (x < gridLeft || x > gridRight || y < gridTop || y >= gridTop + gridRowHeight * lastItem) return false;
    cursor_ = (y - gridTop) / gridRowHeight + 1;
    const OptionItem& item = itemTable()[static_cast<std::size_t>(cursor_ - 1)];
    const bool second = item.binding.secondChosen(options_);
    if ((x >= firstAnswerLeft && x < secondAnswerLeft && second) || (x >= secondAnswerLeft && !second))
        item.binding.flip(options_);
    drawOptionItems(screen_, options_, cursor_);
    return true;
}

void runOptionScreen(Screen& screen, ConversionOptions& options, std::string_view chosenCm6) {
    OptionScreen optionScreen(screen, options, chosenCm6);
    // Polls rather than waits, as the machine's keyboard loop did; the keyboard itself may
    // pause briefly when nothing is waiting.
    for (;;) {
        const std::optional<Key> key = screen.pollKey();
        if (key && optionScreen.press(*key)) return;
    }
}

}  // namespace noza
