#pragma once
// Reading a song's tracks ahead of the conversion, which walks the song only once from front
// to back and must know before track 1's events where the set-up measure goes, and whether the
// song holds one already.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/file_services.h"
#include "formats/rcp_layout.h"

namespace noza {

// A track as its header tells it, with the events it begins with.
struct TrackStart {
    std::uint32_t size = 0;             // the stored size: header, events and what follows them
    std::vector<RcpEvent> firstEvents;  // at most as many as asked for, within the stored size
};

// The song's tracks from the first, walked by their stored sizes as far as the song goes.
struct TrackWalk {
    std::vector<TrackStart> tracks;
    bool wholeSong = false;  // every counted track is there, to the end of its size
};
// `song` is read from its first byte.
TrackWalk trackStarts(InputFile& song, std::size_t eventsEach);

// The last of the tracks after track 1 that holds nothing: a size of 48 and the end-of-track
// event as its only event. Its number, counted from 1; nothing when there is no such track.
std::optional<std::uint32_t> lastEmptyTrack(const std::vector<TrackStart>& tracks);

}  // namespace noza
