#include "tools/song_builder.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "formats/cm64_area_table.h"
#include "formats/setup_image.h"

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
    // Four bytes, then the name of the GS modules' set-up file (GSD), up to the track count.
    constexpr std::size_t gsdName = 0x1D6;
    h += filler(gsdName - rcp::cm6FileName.end(), 0x1A);
    h += padded(song.gsdFileName, rcp::trackCount.offset - gsdName, '\0');
    h += static_cast<char>(song.trackCountByte.value_or(static_cast<std::uint8_t>(song.tracks.size())));
    h += static_cast<char>(song.timebase >> 8);
    h += filler(rcp::headerSize - rcp::timebaseHigh.end(), 0x80);
    for (const TrackSpec& t : song.tracks) h += buildTrack(t);
    return h + song.trailer;
}

std::string buildCm6Image(std::uint8_t seed) {
    std::string image(cm6Format.signature);
    for (std::uint32_t i = static_cast<std::uint32_t>(image.size()); i < cm6Format.size(); ++i)
        image += static_cast<char>((i * 31 + seed) & 0x7F);
    image.replace(cm6Format.headerMarkOffset, cm6Format.headerMark.size(), cm6Format.headerMark);
    // The header as the sequencer wrote it, which the independent readers of these files look
    // at: a 00h after the signature and the module's name behind the mark.
    image[cm6Format.signature.size()] = '\0';
    const std::string_view module = "CM-64";
    image.replace(cm6Format.headerMarkOffset + cm6Format.headerMark.size(), module.size(), module);
    return image;
}

std::string buildGsdFile(GsdContent content) {
    constexpr std::size_t size = 0xA71, parts = 0x36, partSize = 0x7A, drums = 0x7D6, drumMapSize = 0x14C;
    std::string file(size, '\0');
    file.replace(0, 29, std::string_view{"COME ON MUSIC\0GS CONTROL 1.0\0", 29});
    const auto set = [&](std::size_t at, unsigned value) { file[at] = static_cast<char>(value); };
    const auto setRun = [&](std::size_t at, std::initializer_list<unsigned> values) {
        for (unsigned v : values) set(at++, v);
    };
    if (content == GsdContent::distinct) {
        // 37 is odd: any 128 bytes in a row all differ.
        for (std::size_t i = 0x20; i < size; ++i) set(i, (i * 37 + 11) & 0x7F);
        for (std::size_t i = 0x20; i < 0x24; ++i) set(i, (i * 5 + 3) & 0x0F);
        for (unsigned e = 0; e < 16; ++e) {
            const std::size_t p = parts + e * partSize;
            const unsigned switches = (0xA3C5u + e * 0x1357u) & 0xFFFF;  // p03 from the top bit
            for (unsigned k = 0; k < 16; ++k) set(p + 3 + k, switches >> (15 - k) & 1);
            // Mono/poly unlike the last switch, assign mode 2 or 3, the rhythm part 0-3 unlike
            // the assign mode (0 in a third of the parts), the pitch offset's nibbles unlike each
            // other (their difference is odd) and unlike the bytes around them.
            set(p + 0x13, 1 - (switches & 1));
            set(p + 0x14, 2 + (e & 1));
            set(p + 0x15, std::array<unsigned, 3>{0, 1, 3 - (e & 1)}[e / 2 % 3]);
            set(p + 0x17, (e * 7 + 5) & 0x0F);
            set(p + 0x18, (e * 3 + 12) & 0x0F);
        }
        return file;
    }
    setRun(0x20, {0x00, 0x04, 0x00, 0x00, 0x7F, 0x40, 0x40});  // tune 400h (A = 440 Hz), volume, shift, pan
    setRun(0x27, {0x04, 0x04, 0x00, 0x40, 0x40, 0x00, 0x00});  // reverb: Hall 2
    setRun(0x2E, {0x02, 0x00, 0x40, 0x08, 0x50, 0x03, 0x13, 0x00});  // chorus: Chorus 3
    for (unsigned e = 0; e < 16; ++e) {
        const std::size_t p = parts + e * partSize;
        const bool rhythm = e == 9;
        setRun(p, {0x00, 0x00, e});  // tone 0:0, receiving on its own channel
        for (unsigned k = 0; k < 16; ++k) set(p + 3 + k, 1);
        setRun(p + 0x13, {1, rhythm ? 0u : 1u, rhythm ? 1u : 0u, 0x40, 0x08, 0x00, 100, 0x40, 0x40, 0x40,
                          0x00, 0x7F, 0x10, 0x11, 0x00, 0x28});  // ... key range 0-127, CC1 16, CC2 17, sends
        for (std::size_t k = 0x23; k < 0x37; ++k) set(p + k, 0x40);  // tone modify, scale tuning
        for (unsigned c = 0; c < 6; ++c)  // modulation (LFO1 pitch depth 10), bend (+2), the others neutral
            setRun(p + 0x37 + 11 * c, {c == 1 ? 0x42u : 0x40u, 0x40, 0x40, 0x40, c == 0 ? 0x0Au : 0x00u, 0x00,
                                       0x00, 0x40, 0x00, 0x00, 0x00});
        set(p + 0x79, rhythm ? 10 : 2);
    }
    for (std::size_t m = 0; m < 2; ++m)
        for (std::size_t n = 0; n < 82; ++n) setRun(drums + m * drumMapSize + 4 * n, {0x7F, 0x40, 0x7F, 0x00});
    setRun(0xA6E, {0x04, 0x00, 0x40});
    return file;
}

bool walksByItsSizes(std::string_view song) {
    using namespace rcp;
    if (song.size() < firstTrackOffset) return false;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(song[at]); };
    std::size_t at = firstTrackOffset;
    const std::uint32_t tracks = byte(trackCount.offset) == 0 ? zeroTrackCountMeans : byte(trackCount.offset);
    for (std::uint32_t t = 0; t < tracks; ++t) {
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

bool walksByItsG36Sizes(std::string_view song) {
    const auto number = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(song[at + static_cast<std::size_t>(i)]);
        return value;
    };
    if (song.size() < g36::headerSize) return false;
    std::size_t at = g36::headerSize;
    for (std::uint32_t t = 0; t < number(g36::trackCountOffset, 2); ++t) {
        if (at + 4 > song.size()) return false;
        const std::uint32_t size = number(at, 4);
        if (size < g36::emptyTrackSize || size > song.size() - at) return false;
        std::size_t e = at + g36::trackHeaderSize;
        while (e + g36::eventSize <= at + size && static_cast<std::uint8_t>(song[e]) != 0xFE) e += g36::eventSize;
        if (e + g36::eventSize > at + size) return false;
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


namespace {

void putLe(std::string& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Fills `h` with filler up to `offset`, then puts the field.
void fieldAt(std::string& h, std::uint32_t offset, std::string_view field, std::uint32_t fillStart) {
    if (h.size() < offset) h += filler(offset - h.size(), fillStart);
    h += field;
}

std::string le(std::uint32_t value, int width) {
    std::string s;
    putLe(s, value, width);
    return s;
}

}  // namespace

std::string g36EventBytes(const G36Event& e) {
    std::string s{static_cast<char>(e.code), static_cast<char>(e.velocity)};
    putLe(s, e.step, 2);
    putLe(s, e.gate, 2);
    return s;
}

std::string buildG36Track(const G36TrackSpec& track, std::uint32_t place) {
    std::string events;
    for (const G36Event& e : track.events) events += g36EventBytes(e);
    if (track.withEndEvent) events += g36EventBytes(G36Event{0xFE, 0, 0, 0});
    const std::uint32_t size =
        track.storedSize.value_or(static_cast<std::uint32_t>(g36::trackHeaderSize + events.size()));
    const std::uint8_t number = track.number.value_or(static_cast<std::uint8_t>(place));
    std::string bytes = le(size, 4);
    bytes += static_cast<char>(number);
    bytes += static_cast<char>(track.rhythm);
    bytes += static_cast<char>(track.channel.value_or(static_cast<std::uint8_t>((place - 1) % 16)));
    bytes += static_cast<char>(track.keyShift);
    bytes += static_cast<char>(track.stepShift);
    bytes += static_cast<char>(track.mode);
    bytes += padded(track.memo, g36::trackMemoWidth, ' ');
    bytes += events;
    // Bytes after the end-of-track event, some of them event codes: they are the track's, not events.
    if (track.fillToSize && size > bytes.size()) bytes += filler(size - bytes.size(), 0xFC);
    return bytes;
}

std::string buildG36Song(const G36SongSpec& song) {
    using namespace g36;
    std::string h(signature);
    fieldAt(h, titleOffset, padded(song.title, titleWidth, ' '), 1);
    fieldAt(h, memoOffset, padded(song.memo, memoWidth, ' '), 1);
    fieldAt(h, trackCountOffset, le(song.trackCount, 2), 1);
    h += le(song.timebase, 2);
    h += le(song.tempo, 2);
    h += static_cast<char>(song.beatNumerator);
    h += static_cast<char>(song.beatDenominator);
    h += static_cast<char>(song.key);
    h += static_cast<char>(song.playBias);
    fieldAt(h, gsFileAOffset, padded(song.gsFileA, fileNameWidth, '\0'), 0x0A);
    h += padded(song.gsFileB, fileNameWidth, '\0');
    h += padded(song.cm6FileName, fileNameWidth, '\0');
    // The rhythm definitions and the user exclusives: copied bytes like the stretches between.
    fieldAt(h, rhythmOffset, filler(rhythmWidth, 0x0D), 0x1A);
    fieldAt(h, userExclusiveOffset, filler(userExclusiveWidth, 0x80), 0x1A);
    const auto tracks = std::max<std::uint32_t>(song.trackCount, static_cast<std::uint32_t>(song.tracks.size()));
    for (std::uint32_t t = 1; t <= tracks; ++t)
        h += buildG36Track(t <= song.tracks.size() ? song.tracks[t - 1] : G36TrackSpec{}, t);
    return h + song.footer;
}

G36TrackSpec g36Track(std::string memo, std::vector<G36Event> events) {
    G36TrackSpec track;
    track.memo = std::move(memo);
    track.events = std::move(events);
    return track;
}

std::vector<G36Event> someG36Notes(int count, std::uint8_t firstKey) {
    std::vector<G36Event> events;
    for (int i = 0; i < count; ++i) events.push_back(G36Event{static_cast<std::uint8_t>(firstKey + i), 100, 48, 40});
    events.push_back(G36Event{0xFD, 0, 0, 0});
    return events;
}

G36SongSpec realShapeG36Song() {
    G36SongSpec song;
    song.trackCount = 36;
    song.timebase = 48;
    song.tempo = 120;
    song.title = "REAL SHAPE";
    song.memo = "A SONG OF THIRTY-SIX TRACKS";
    song.tracks.resize(36);
    song.tracks[0] = g36Track("MELODY", someG36Notes(3, 0x48));                 // 4 events
    // A measure of one note, then measure 2 repeats it (the note is event 0 of the track).
    song.tracks[1] = g36Track("BASS", {{0x30, 90, 96, 90}, {0xFD, 0, 0, 0}, {0xFC, 0, 1, 0x30}});  // 3 events
    song.tracks[9] = g36Track("DRUMS", someG36Notes(2, 0x24));                  // 3 events
    song.tracks[9].rhythm = 0x80;
    song.tracks[9].channel = 9;
    song.footer = "RCFW" + le(0x0100, 2) + std::string(28, '\0');
    return song;
}

}  // namespace noza::build
