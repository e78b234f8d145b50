#include "formats/track_scan.h"

namespace noza {

namespace {

using namespace rcp;

// The bytes a track takes as the walk passes it: its header, and its stored size beyond that.
std::uint32_t walkedBytes(std::uint32_t storedSize) {
    return storedSize > trackEventsOffset ? storedSize : trackEventsOffset;
}

std::uint32_t sizeAt(std::span<const std::uint8_t> bytes, std::size_t at) { return bytes[at] + 256u * bytes[at + 1]; }

RcpEvent eventAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

}  // namespace

void readHeaderAndTracks(InputFile& file, std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < firstTrackOffset) file.readInto(bytes, firstTrackOffset - bytes.size());
    if (bytes.size() < firstTrackOffset) return;
    const std::uint32_t count = trackCountFromByte(bytes[trackCount.offset]);
    // Room for the longest tracks at once, so that the bytes are never moved as they come in;
    // only what is read takes memory.
    bytes.reserve(firstTrackOffset + std::size_t{count} * 0xFFFF);
    for (std::uint32_t track = 1; track <= count; ++track) {
        const std::size_t start = bytes.size();
        if (file.readInto(bytes, trackSize.width) < trackSize.width) return;
        const std::uint32_t rest = walkedBytes(sizeAt(bytes, start)) - trackSize.width;
        if (file.readInto(bytes, rest) < rest) return;
    }
}

TrackWalk trackStarts(std::span<const std::uint8_t> song, std::size_t eventsEach) {
    TrackWalk walk;
    std::vector<TrackStart>& tracks = walk.tracks;
    if (song.size() < firstTrackOffset) return walk;
    const std::uint32_t count = trackCountFromByte(song[trackCount.offset]);
    std::size_t at = firstTrackOffset;
    for (std::uint32_t track = 1; track <= count; ++track) {
        if (at + trackEventsOffset > song.size()) break;
        TrackStart start;
        start.size = sizeAt(song, at);
        const std::size_t end = at + walkedBytes(start.size);
        for (std::size_t e = at + trackEventsOffset;
             start.firstEvents.size() < eventsEach && e + eventSize <= end && e + eventSize <= song.size(); e += eventSize)
            start.firstEvents.push_back(eventAt(song, e));
        tracks.push_back(std::move(start));
        if (end > song.size()) return walk;
        at = end;
    }
    walk.wholeSong = tracks.size() == count;
    return walk;
}

std::optional<std::uint32_t> lastEmptyTrack(const std::vector<TrackStart>& tracks) {
    std::optional<std::uint32_t> found;
    for (std::uint32_t i = 1; i < tracks.size(); ++i) {
        const TrackStart& t = tracks[i];
        if (t.size == emptyTrackSize && !t.firstEvents.empty() && t.firstEvents.front().command == eventCode::endOfTrack)
            found = i + 1;
    }
    return found;
}

}  // namespace noza
