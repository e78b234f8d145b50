#pragma once
#include "frame/conversion_options.h"
#include "screen/screen.h"

namespace noza {

// Shows the seven changeable options and lets the user flip them until Return; every change
// goes straight into the options.
void runOptionScreen(Screen& screen, ConversionOptions& options);

}  // namespace noza
