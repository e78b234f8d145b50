#include "screen/option_screen.h"

#include "screen/full_screen.h"

namespace noza {

void runOptionScreen(Screen& screen, ConversionOptions& options) {
    // TODO: the item table, its drawing and the key loop.
    openFullScreen(screen, options);
}

}  // namespace noza
