#pragma once
#include <span>
#include <string_view>

#include "base/conversion_options.h"
#include "screen/screen.h"

namespace noza {

// What an item reads and changes in the options.
struct OptionBinding {
    bool (*secondChosen)(const ConversionOptions& options);
    void (*flip)(ConversionOptions& options);
};

// One line of the option screen: its title, its two answers and two help lines, bound to one
// field of the options.
struct OptionItem {
    std::string_view title;
    std::string_view firstAnswer;
    std::string_view secondAnswer;
    std::string_view firstHelpLine;
    std::string_view secondHelpLine;
    OptionBinding binding;
    bool switchesPalette;  // the item of lcdColours recolours the whole screen when drawn
    // A switch the screen has no item of its own for, which this item's help tells of when it is
    // given (/W, which paces the set-up further than the block steps do), and the lines then.
    bool ConversionOptions::*helpSwitch = nullptr;
    std::string_view firstHelpLineWithSwitch = {};
    std::string_view secondHelpLineWithSwitch = {};
};

// The items in screen order; the cursor counts them from 1.
std::span<const OptionItem> optionItems();

// The column a text of `length` bytes starts at to stand centred on the half column before
// `centreColumn`: centreColumn - length / 2, a half going to the even neighbour.
int centredColumn(int centreColumn, int length);

// The two lines of the help strip, what stood there before blanked.
void drawHelpStrip(Screen& screen, std::string_view first, std::string_view second);

// Draws every item, the cursor item highlighted, and the cursor item's help lines.
void drawOptionItems(Screen& screen, const ConversionOptions& options, int cursor);

// The option screen one key at a time, for a host that feeds it keys (or clicks) as they come:
// it opens on the first item, and every change goes straight into the options.
class OptionScreen {
public:
    // Draws the screen. `chosenCm6`, when given, is the CM6 file named on the command line,
    // which the screen shows.
    OptionScreen(Screen& screen, ConversionOptions& options, std::string_view chosenCm6 = {});
    // Acts on a key: the cursor keys move the cursor or flip its item. Returns true for Return,
    // which ends the screen.
    bool press(const Key& key);
    // A click or tap at pixel (x, y) of the screen: inside an item's box of the grid the cursor
    // goes to that item, and on one of its answers that answer is chosen. Returns whether it hit
    // an item.
    bool pointAt(int x, int y);
    int cursor() const { return cursor_; }

private:
    Screen& screen_;
    ConversionOptions& options_;
    int cursor_ = 1;
};

// Shows the seven changeable options and lets the user flip them until Return.
void runOptionScreen(Screen& screen, ConversionOptions& options, std::string_view chosenCm6 = {});

}  // namespace noza
