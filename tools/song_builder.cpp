#include "tools/song_builder.h"

#include "formats/cm64_area_table.h"

namespace noza::build {

namespace {

std::string padded(std::string text, std::size_t width, char pad) {
    text.resize(width, pad);
    return text;
}

void put(std::string& bytes, const RcpEvent& e) {
    for (std::uint8_t b : {e.command, e.step, e.gate, e.velocity}) bytes += static_cast<char>(b);
}

// Filler bytes for the stretches that are only copied: every value once in a while,
// 1Ah, 0Dh and 0Ah among them.
std::string filler(std::size_t size, std::uint32_t start) {
    std::string s;
    for (std::size_t i = 0; i < size; ++i) s += static_cast<char>((start + i * 7) & 0xFF);
    return s;
}

}  // namespace

std::string buildTrack(const TrackSpec& track) {
    std::string events;
    for (const RcpEvent& e : track.events) put(events, e);
    if (track.withEndEvent) put(events, RcpEvent{rcp::eventCode::endOfTrack, 0, 0, 0});
    const auto size = track.storedSize.value_or(static_cast<std::uint16_t>(rcp::trackHeaderSize + events.size()));
    std::string bytes;
    bytes += static_cast<char>(size & 0xFF);
    bytes += static_cast<char>(size >> 8);
    bytes += padded(track.headBytes.value_or(filler(rcp::trackMemo.offset - rcp::trackSize.end(), 0x1A)),
                    rcp::trackMemo.offset - rcp::trackSize.end(), '\0');
    bytes += padded(track.memo, rcp::trackMemo.width, ' ');
    bytes += events;
    // Bytes after the end-of-track event, some of them event codes: they are the track's, not events.
    if (track.fillToSize && size > bytes.size()) bytes += filler(size - bytes.size(), 0xFC);
    return bytes;
}

std::string buildSong(const SongSpec& song) {
    std::string h = std::string(rcp::magicText) + filler(rcp::title.offset - rcp::magic.end(), 1);
    h += padded(song.title, rcp::title.width, ' ');
    h += filler(rcp::timebaseLow.offset - rcp::title.end(), 0x0A);
    h += static_cast<char>(song.timebase & 0xFF);
    h += static_cast<char>(song.tempo);
    h += filler(rcp::cm6FileName.offset - rcp::tempo.end(), 0x0D);
    h += padded(song.cm6FileName, rcp::cm6FileName.width, '\0');
    h += filler(rcp::trackCount.offset - rcp::cm6FileName.end(), 0x1A);
    h += static_cast<char>(song.trackCountByte.value_or(static_cast<std::uint8_t>(song.tracks.size())));
    h += static_cast<char>(song.timebase >> 8);
    h += filler(rcp::headerSize - rcp::timebaseHigh.end(), 0x80);
    for (const TrackSpec& t : song.tracks) h += buildTrack(t);
    return h + song.trailer;
}

std::string buildCm6Image(std::uint8_t seed) {
    std::string image(cm6::signature);
    for (std::uint32_t i = static_cast<std::uint32_t>(image.size()); i < cm6ImageSize(); ++i)
        image += static_cast<char>((i * 31 + seed) & 0x7F);
    image.replace(cm6::headerMarkOffset, cm6::headerMark.size(), cm6::headerMark);
    return image;
}

bool walksByItsSizes(std::string_view song) {
    using namespace rcp;
    if (song.size() < firstTrackOffset) return false;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(song[at]); };
    std::size_t at = firstTrackOffset;
    for (std::uint32_t t = 0; t < trackCountFromByte(byte(trackCount.offset)); ++t) {
        if (at + trackSize.width > song.size()) return false;
        const std::size_t size = byte(at) + 256u * byte(at + 1);
        if (size < emptyTrackSize || at + size > song.size()) return false;
        std::size_t e = at + trackEventsOffset;
        while (e + eventSize <= at + size && byte(e) != eventCode::endOfTrack) e += eventSize;
        if (e + eventSize > at + size) return false;
        at += size;
    }
    return true;
}

std::vector<RcpEvent> someNotes(int count, std::uint8_t firstKey) {
    std::vector<RcpEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back(RcpEvent{static_cast<std::uint8_t>(firstKey + i), 48, 40, 100});
    events.push_back(RcpEvent{rcp::eventCode::measureEnd, 0, 0, 0});
    return events;
}

}  // namespace noza::build
