#pragma once
#include "frame/conversion_options.h"
#include "screen/screen.h"

namespace noza {

// The row of the track table that track n (from 1) uses: nine rows, reused from the top.
constexpr int trackRow(int n) { return 13 + (n - 1) % 9; }

// Draws the progress screen: frame, fixed texts and the empty track table.
void openProgressScreen(Screen& screen, const ConversionOptions& options);

}  // namespace noza
