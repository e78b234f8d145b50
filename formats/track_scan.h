#pragma once
// Reading a song's tracks ahead of the conversion, which walks the song only once from front
// to back and must know before track 1's events where the set-up measure goes.
#include <cstdint>
#include <optional>

#include "base/file_services.h"

namespace noza {

// The last of the song's `trackCount` tracks after track 1 that holds nothing: a size of 48
// and the end-of-track event as its first event. `song` is read from its first byte; a song
// that ends early is looked at as far as it goes. Nothing when there is no such track.
std::optional<std::uint32_t> lastEmptyTrack(InputFile& song, std::uint32_t trackCount);

}  // namespace noza
