#pragma once
// Small byte builders for RCP songs and CM6 images, for the tests and the demo.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/rcp_layout.h"

namespace noza::build {

struct TrackSpec {
    std::string memo;             // padded with blanks to 36 bytes
    std::vector<RcpEvent> events; // the end-of-track event is added
    // Else 44 + 4 per event, end event included. A size beyond the events is filled up after
    // the end-of-track event (bytes that belong to the track), unless `fillToSize` is false.
    std::optional<std::uint16_t> storedSize;
    bool withEndEvent = true;     // false: the track is cut off before its end event
    std::optional<std::string> headBytes = std::nullopt;  // the six bytes after the size, else a filler
    bool fillToSize = true;
};

struct SongSpec {
    std::string title = "NOZA TEST SONG";  // padded with blanks to 64 bytes
    std::uint8_t tempo = 120;
    std::uint16_t timebase = 48;  // ticks per quarter note
    std::string cm6FileName = "SOUND.CM6";  // padded with NULs to 12 bytes
    std::optional<std::uint8_t> trackCountByte;  // else the number of tracks
    std::vector<TrackSpec> tracks;
    std::string trailer;  // bytes after the last track
};

// A header full of bytes that a text-mode copy would damage (1Ah, 0Dh, 0Ah) outside the fields.
std::string buildSong(const SongSpec& song);

// A complete CM6 image: the signature and 22,588 bytes of a pattern that depends on `seed`.
std::string buildCm6Image(std::uint8_t seed = 0);

// A track's bytes: header (size, 6 bytes, memo) and events.
std::string buildTrack(const TrackSpec& track);

// Whether a song walks by its own track sizes: each counted track, from the first after the
// header, holds at least its header and one event, lies inside the song, and its events reach
// an end-of-track event inside its size. What every converted song must do.
bool walksByItsSizes(std::string_view song);

// A few notes and a measure end, as a plain track holds them.
std::vector<RcpEvent> someNotes(int count, std::uint8_t firstKey = 0x3C);

}  // namespace noza::build
