#include "formats/track_scan.h"

namespace noza {

namespace {

using namespace rcp;

bool skipBytes(InputFile& song, std::uint32_t count) {
    while (count > 0) {
        const std::size_t ahead = song.readAhead().size();
        if (ahead == 0) return false;
        const std::size_t taken = ahead < count ? ahead : count;
        song.skip(taken);
        count -= static_cast<std::uint32_t>(taken);
    }
    return true;
}

std::optional<RcpEvent> readEvent(InputFile& song) {
    RcpEvent e;
    for (std::uint8_t* b : {&e.command, &e.step, &e.gate, &e.velocity}) {
        const std::optional<std::uint8_t> read = song.readByte();
        if (!read) return std::nullopt;
        *b = *read;
    }
    return e;
}

}  // namespace

TrackWalk trackStarts(InputFile& song, std::size_t eventsEach) {
    TrackWalk walk;
    std::vector<TrackStart>& tracks = walk.tracks;
    if (!skipBytes(song, trackCount.offset)) return walk;
    const std::optional<std::uint8_t> countByte = song.readByte();
    if (!countByte || !skipBytes(song, firstTrackOffset - trackCount.end())) return walk;
    const std::uint32_t count = trackCountFromByte(*countByte);
    for (std::uint32_t track = 1; track <= count; ++track) {
        const std::optional<std::uint8_t> low = song.readByte();
        const std::optional<std::uint8_t> high = song.readByte();
        if (!high || !skipBytes(song, trackEventsOffset - trackSize.end())) break;
        TrackStart start;
        start.size = *low + 256u * *high;
        const std::uint32_t eventBytes = start.size > trackEventsOffset ? start.size - trackEventsOffset : 0;
        std::uint32_t read = 0;
        while (start.firstEvents.size() < eventsEach && read + eventSize <= eventBytes) {
            const std::optional<RcpEvent> e = readEvent(song);
            if (!e) break;
            start.firstEvents.push_back(*e);
            read += eventSize;
        }
        tracks.push_back(std::move(start));
        if (!skipBytes(song, eventBytes - read)) return walk;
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
