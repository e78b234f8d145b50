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
};

// The items in screen order; the cursor counts them from 1.
std::span<const OptionItem> optionItems();

// The column a text of `length` bytes starts at to stand centred on the half column before
// `centreColumn`: centreColumn - length / 2, a half going to the even neighbour.
int centredColumn(int centreColumn, int length);

// Draws every item, the cursor item highlighted, and the cursor item's help lines.
void drawOptionItems(Screen& screen, const ConversionOptions& options, int cursor);

// Shows the seven changeable options and lets the user flip them until Return; every change
// goes straight into the options.
// `chosenCm6`, when given, is the CM6 file named on the command line, which the screen shows.
void runOptionScreen(Screen& screen, ConversionOptions& options, std::string_view chosenCm6 = {});

}  // namespace noza
