#pragma once
// Recognising a song that this program has converted already: a second set-up measure would
// be stacked on the first one, and every track would start a measure later again.
#include <cstddef>
#include <span>
#include <vector>

#include "formats/setup_image.h"
#include "formats/track_scan.h"

namespace noza {

// How many of each track's first events the recognition looks at (RCP 2.0 needs the most).
std::size_t setupOpeningEvents();

// True when the song holds a set-up measure that this program wrote: track 1 begins with the
// pseudo tempo and the set-up (the GS messages, the CM-64 reset or the first block of a set-up
// file of one of `formats`, the LA bank among them), or with the pseudo tempo and rests up to the
// normal tempo and a measure end while another track begins with the set-up.
bool holdsSetupMeasure(const std::vector<TrackStart>& tracks, const SongLayout& layout,
                       std::span<const SetupFormat* const> formats);

}  // namespace noza
