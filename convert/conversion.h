#pragma once
// The conversion: the song's bytes and the set-up images of the run in, the converted song's
// bytes (or where and why the song is refused) out, and what happens told as events on the way.
// It reads and writes no file; the run sequence reads the files, calls it, writes the result and
// puts it in the song's place.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/conversion_options.h"
#include "base/diagnostics.h"
#include "convert/conversion_events.h"
#include "convert/conversion_plan.h"
#include "formats/setup_image.h"
#include "formats/song_layout.h"

namespace noza {

struct ConvertedSong {
    // The converted song, whole; a refused song's as far as the step that refuses it.
    std::vector<std::uint8_t> bytes;
    std::optional<PlanRefusal> refusal;
    ConversionValues values;  // as they stood when the conversion ended or refused the song
};

// Converts `song` (the whole file, a song of `layout`): every track planned as the conversion
// comes to it (conversion_plan.h) and written as the plan says, with `setups` (the CM6 file's
// image; none under /C, which sends the CM-64 reset instead) embedded in an extra measure.
ConvertedSong convert(std::span<const std::uint8_t> song, const SongLayout& layout, std::span<const SetupImage> setups,
                      const ConversionOptions& options, ConversionEvents& events);

}  // namespace noza
