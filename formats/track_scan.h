#pragma once
// A song's header and tracks as bytes in memory: read once from the song's file, then walked by
// the input checks and the conversion's plan as often as they need, with no second read.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/file_services.h"
#include "formats/rcp_layout.h"
#include "formats/song_layout.h"

namespace noza {

// Reads on from `file` and appends to `bytes`, which hold what was read from its start already:
// the header, then every counted track as far as its stored size says (its header at least),
// up to where the file ends. What follows the last counted track stays unread in `file`.
void readHeaderAndTracks(InputFile& file, std::vector<std::uint8_t>& bytes, const SongLayout& layout);

// A track as its header tells it, with the events it begins with.
struct TrackStart {
    std::uint32_t size = 0;             // the stored size: header, events and what follows them
    // The bytes of its first events, whole events of the layout: at most as many as asked for,
    // within the stored size.
    std::vector<std::uint8_t> firstEventBytes;
};

// The song's tracks from the first, walked by their stored sizes as far as the song goes.
struct TrackWalk {
    std::vector<TrackStart> tracks;
    bool wholeSong = false;  // every counted track is there, to the end of its size
};
// `song` holds the song from its first byte.
TrackWalk trackStarts(std::span<const std::uint8_t> song, std::size_t eventsEach,
                      const SongLayout& layout);

// The last of the tracks after track 1 that holds nothing: the size of an empty track (48) and
// the end-of-track event as its only event. Its number, counted from 1; nothing when there is
// no such track.
std::optional<std::uint32_t> lastEmptyTrack(const std::vector<TrackStart>& tracks,
                                            const SongLayout& layout);

}  // namespace noza
