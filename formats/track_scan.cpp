/*
 * Walks a song from track to track by the stored sizes, keeping each track's size and first
 * events, and picks the last empty track from that list. The walk stops where the song's bytes
 * end, and wholeSong tells whether it got through the full count.
 */
#include "formats/track_scan.h"

#include <algorithm>

namespace noza {

namespace {

// The bytes a track takes as the walk passes it: its header, and its stored size beyond that.
std::uint32_t walkedBytes(const SongLayout& layout, std::uint32_t storedSize) {
    // Counting at least the header keeps the walk moving forward even when a stored size is 0.
    return storedSize > layout.trackHeaderSize ? storedSize : layout.trackHeaderSize;
}

}  // namespace

TrackWalk trackStarts(std::span<const std::uint8_t> song, std::size_t eventsEach, const SongLayout& layout) {
    TrackWalk walk;
    std::vector<TrackStart>& tracks = walk.tracks;
    if (song.size() < layout.headerSize) return walk;
    const std::uint32_t count = layout.tracks(song);
    std::size_t at = layout.headerSize;
    for (std::uint32_t track = 1; track <= count; ++track) {
        if (at + layout.trackHeaderSize > song.size()) break;
        TrackStart start;
        start.size = layout.trackSizeAt(song, at);
        const std::size_t end = at + walkedBytes(layout, start.size);
        std::size_t e = at + layout.trackHeaderSize;
        // An event is taken only if it lies whole within both the track and the song.
        for (std::size_t n = 0; n < eventsEach && e + layout.eventSize <= end && e + layout.eventSize <= song.size();
             ++n)
            e += layout.eventSize;
        start.firstEventBytes.assign(song.begin() + static_cast<std::ptrdiff_t>(std::min(at + layout.trackHeaderSize, e)),
                                     song.begin() + static_cast<std::ptrdiff_t>(e));
        tracks.push_back(std::move(start));
        // The cut track stays in the list, but wholeSong stays false, even if it was the last one
        // counted.
        if (end > song.size()) return walk;
        at = end;
    }
    walk.wholeSong = tracks.size() == count;
    return walk;
}

// The walk must have kept at least one event per track, or nothing is found. Later matches replace
// earlier ones.
std::optional<std::uint32_t> lastEmptyTrack(const std::vector<TrackStart>& tracks, const SongLayout& layout) {
    std::optional<std::uint32_t> found;
    for (std::uint32_t i = 1; i < tracks.size(); ++i) {
        const TrackStart& t = tracks[i];
        if (t.size == layout.emptyTrackSize() && !t.firstEventBytes.empty() &&
            layout.eventValues(t.firstEventBytes).code == layout.endOfTrackCode)
            found = i + 1;
    }
    return found;
}

}  // namespace noza
