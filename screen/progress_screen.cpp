#include "screen/progress_screen.h"

#include "screen/full_screen.h"

namespace noza {

void openProgressScreen(Screen& screen, const ConversionOptions& options) {
    // TODO: the frame lists, the fixed texts and the empty track table.
    openFullScreen(screen, options);
}

}  // namespace noza
