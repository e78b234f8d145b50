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

// Where the converted song's bytes go, one after another as the conversion makes them: into
// memory, or into a file as they come, so that a disk is at work while the conversion goes on.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // Room for up to `most` further bytes, to be filled in place and handed on with fill(count);
    // empty for a sink that takes its bytes only by write().
    virtual std::span<std::uint8_t> room(std::size_t /*most*/) { return {}; }
    virtual void fill(std::size_t /*count*/) {}
};

// Converts `song` (the whole file, a song of `layout`) into `out`: every track planned as the
// conversion comes to it (conversion_plan.h) and written as the plan says, with `setups` (the
// CM6 file's image; none under /C, which sends the CM-64 reset instead) embedded in an extra
// measure. Returns where and why the song is refused, or nothing when it is converted; a refused
// song's bytes end where the step that refuses it stopped. `values` are kept up to date as the
// conversion goes, so that they stand as they were also when a sink's write fails.
std::optional<PlanRefusal> convert(std::span<const std::uint8_t> song, const SongLayout& layout,
                                   std::span<const SetupImage> setups, const ConversionOptions& options,
                                   ConversionEvents& events, ByteSink& out, ConversionValues& values);

// The same into memory.
struct ConvertedSong {
    std::vector<std::uint8_t> bytes;
    std::optional<PlanRefusal> refusal;  // none: the song is converted
    ConversionValues values;             // as they stood when the conversion ended or refused the song
};
ConvertedSong convert(std::span<const std::uint8_t> song, const SongLayout& layout, std::span<const SetupImage> setups,
                      const ConversionOptions& options, ConversionEvents& events);

}  // namespace noza
