#pragma once
// A song's header and tracks walked in memory, by the input checks, the preview and the
// recognition of a converted song, as often as they need.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/rcp_layout.h"
#include "formats/song_layout.h"

namespace noza {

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
