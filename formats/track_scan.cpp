#include "formats/track_scan.h"

#include "formats/rcp_layout.h"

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

// Reads a track's events through its end-of-track event, the way the conversion copies them:
// whether that event came first; nothing when the song ends before it.
std::optional<bool> skipEvents(InputFile& song) {
    bool first = true;
    while (true) {
        // Whole events in the read-ahead at once, then the next one byte by byte.
        const std::size_t plain = plainEventBytes(song.readAhead());
        if (plain > 0) first = false;
        song.skip(plain);
        const std::optional<std::uint8_t> command = song.readByte();
        if (!command || !skipBytes(song, eventSize - 1)) return std::nullopt;
        if (*command == eventCode::endOfTrack) return first;
        first = false;
    }
}

}  // namespace

std::optional<std::uint32_t> lastEmptyTrack(InputFile& song, std::uint32_t trackCount) {
    std::optional<std::uint32_t> found;
    if (!skipBytes(song, firstTrackOffset)) return found;
    for (std::uint32_t track = 1; track <= trackCount; ++track) {
        const std::optional<std::uint8_t> low = song.readByte();
        const std::optional<std::uint8_t> high = song.readByte();
        if (!high || !skipBytes(song, trackEventsOffset - trackSize.end())) break;
        const std::optional<bool> onlyEnd = skipEvents(song);
        if (!onlyEnd) break;
        if (track > 1 && *low + 256u * *high == emptyTrackSize && *onlyEnd) found = track;
    }
    return found;
}

}  // namespace noza
