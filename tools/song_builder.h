#pragma once
// Small byte builders for RCP songs, CM6 images and GSD files, for the tests and the demo.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/rcp_layout.h"

namespace noza {

// One 4-byte record of an RCP 2.0 track, byte after byte, as the builders write it. For a note
// `command` is its key number; for other kinds `gate` and `velocity` are simply the first and
// second parameter bytes.
struct RcpEvent {
    std::uint8_t command = 0;
    std::uint8_t step = 0;
    std::uint8_t gate = 0;
    std::uint8_t velocity = 0;

    friend constexpr bool operator==(const RcpEvent&, const RcpEvent&) = default;
};

}  // namespace noza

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
    std::string gsdFileName;                // at 1D6h, padded with NULs to 16 bytes
    std::optional<std::uint8_t> trackCountByte;  // else the number of tracks
    std::vector<TrackSpec> tracks;
    std::string trailer;  // bytes after the last track
};

// A header full of bytes that a text-mode copy would damage (1Ah, 0Dh, 0Ah) outside the fields.
std::string buildSong(const SongSpec& song);

// A complete CM6 image: the signature, the header as a sequencer writes it (00h, the mark
// 00 00 "R ", the module's name "CM-64") and, in the areas, a pattern that depends on `seed`.
std::string buildCm6Image(std::uint8_t seed = 0);

// ---- GSD files: the set-up file of a GS module, 2,673 bytes ---------------------------------------
// "COME ON MUSIC", 00h, "GS CONTROL 1.0", 00h; from 20h the master tune (4 nibbles), volume, key
// shift and pan; reverb (7 bytes) at 27h, chorus (8) at 2Eh; at 36h 16 parts of 7Ah bytes in
// MIDI-channel order, each ending in its voice reserve; at 7D6h 2 drum maps of 14Ch bytes (notes
// 27-108, 4 bytes each: level, pan, reverb, chorus, then 4 spare bytes); at A6Eh the master
// fine and coarse tuning.
enum class GsdContent {
    // Every byte from 20h its own value, each differing from its neighbours (00h-7Fh, the
    // master tune's nibbles 0-Fh), so that a byte sent from the wrong place shows. The fields of
    // which only some bits count hold values inside those bits: the receive switches 0 or 1 in
    // a pattern of their own for each part, mono/poly 0 or 1, assign mode 2 or 3, rhythm part
    // 0-3 (0 in a third of the parts), the pitch offset's two nibbles 0-Fh.
    distinct,
    // What a module holds after power-on: master volume 127, pans 64, part volumes 100, reverb
    // send 40, part 10 the rhythm part, drum notes at full level, centred, full reverb.
    powerOn,
};
std::string buildGsdFile(GsdContent content = GsdContent::powerOn);

// A track's bytes: header (size, 6 bytes, memo) and events.
std::string buildTrack(const TrackSpec& track);

// Whether a song walks by its own track sizes: each counted track, from the first after the
// header, holds at least its header and one event, lies inside the song, and its events reach
// an end-of-track event inside its size. What every converted song must do.
bool walksByItsSizes(std::string_view song);

// A few notes and a measure end, as a plain track holds them.
std::vector<RcpEvent> someNotes(int count, std::uint8_t firstKey = 0x3C);


// ---- songs of the later format, "COME ON MUSIC RECOMPOSER RCP3.0" (18 or 36 tracks) ------------
// Its own layout, written down here from the file format rather than taken from the program:
// a header of C98h bytes, tracks with a 32-bit size and a 46-byte header, six-byte events.
namespace g36 {
inline constexpr std::string_view signature{"COME ON MUSIC RECOMPOSER RCP3.0\0", 32};
inline constexpr std::uint32_t titleOffset = 0x020, titleWidth = 128;
inline constexpr std::uint32_t memoOffset = 0x0A0, memoWidth = 12 * 30;
inline constexpr std::uint32_t trackCountOffset = 0x208;  // u16
inline constexpr std::uint32_t timebaseOffset = 0x20A;    // u16
inline constexpr std::uint32_t tempoOffset = 0x20C;       // u16
inline constexpr std::uint32_t beatNumeratorOffset = 0x20E, beatDenominatorOffset = 0x20F;
inline constexpr std::uint32_t keyOffset = 0x210, playBiasOffset = 0x211;
inline constexpr std::uint32_t gsFileAOffset = 0x298, gsFileBOffset = 0x2A8, cm6NameOffset = 0x2B8;
inline constexpr std::uint32_t fileNameWidth = 16;
inline constexpr std::uint32_t rhythmOffset = 0x318, rhythmWidth = 128 * 16;
inline constexpr std::uint32_t userExclusiveOffset = 0xB18, userExclusiveWidth = 8 * 48;
inline constexpr std::uint32_t headerSize = 0xC98;  // the first track starts here
// Track header, from the track's first byte.
inline constexpr std::uint32_t trackNumberAt = 4, rhythmFlagAt = 5, channelAt = 6, keyShiftAt = 7, stepShiftAt = 8,
                               modeAt = 9, trackMemoAt = 10, trackMemoWidth = 36;
inline constexpr std::uint32_t trackHeaderSize = 46;
inline constexpr std::uint32_t eventSize = 6;
inline constexpr std::uint32_t emptyTrackSize = trackHeaderSize + eventSize;  // 52
}  // namespace g36

// One six-byte event: code, velocity (the fourth byte of the older format's event), step, gate.
struct G36Event {
    std::uint8_t code = 0;
    std::uint8_t velocity = 0;
    std::uint16_t step = 0;
    std::uint16_t gate = 0;
    friend constexpr bool operator==(const G36Event&, const G36Event&) = default;
};

struct G36TrackSpec {
    std::string memo;                // padded with blanks to 36 bytes
    std::vector<G36Event> events;    // the end-of-track event is added
    std::optional<std::uint8_t> number;  // else the track's place in the song, from 1
    std::uint8_t rhythm = 0;
    std::optional<std::uint8_t> channel;  // else (number - 1) % 16
    std::uint8_t keyShift = 0;
    std::uint8_t stepShift = 0;
    std::uint8_t mode = 0;
    // Else 46 + 6 per event, end event included. A size beyond the events is filled up after the
    // end-of-track event (bytes that belong to the track), unless `fillToSize` is false.
    std::optional<std::uint32_t> storedSize;
    bool withEndEvent = true;  // false: the track is cut off before its end event
    bool fillToSize = true;
};

struct G36SongSpec {
    std::uint16_t trackCount = 36;  // 18 (a G18 song) or 36 (G36)
    // The tracks from track 1; those up to `trackCount` that are not given are empty, 52 bytes.
    std::vector<G36TrackSpec> tracks;
    std::string title = "NOZA TEST SONG";  // padded with blanks to 128 bytes
    std::string memo;                        // padded with blanks to 12 lines of 30 bytes
    std::uint16_t timebase = 48;
    std::uint16_t tempo = 120;
    std::uint8_t beatNumerator = 4, beatDenominator = 4, key = 0;
    std::int8_t playBias = 0;
    std::string gsFileA, gsFileB;            // padded with NULs to 16 bytes
    std::string cm6FileName = "SOUND.CM6";   // padded with NULs to 16 bytes
    std::string footer;                      // after the last track, e.g. one beginning "RCFW"
};

// The stretches the fields leave free, and the rhythm definitions and user exclusives, hold
// bytes that a text-mode copy would damage (1Ah, 0Dh, 0Ah).
std::string buildG36Song(const G36SongSpec& song);
// A track's bytes: its 46-byte header and its events; `place` is its number from 1.
std::string buildG36Track(const G36TrackSpec& track, std::uint32_t place);
std::string g36EventBytes(const G36Event& e);

// The shape of a real G36 song: 36 tracks, timebase 48, tempo 120, three of the tracks with a
// few events (a same-measure repeat in track 2), the others empty, and a 34-byte footer
// beginning "RCFW": 5,190 bytes.
G36SongSpec realShapeG36Song();

// A track of the later format with the memo and events given, all else as G36TrackSpec has it.
G36TrackSpec g36Track(std::string memo, std::vector<G36Event> events);

// A few notes of the later format and a measure end.
std::vector<G36Event> someG36Notes(int count, std::uint8_t firstKey = 0x3C);

// Whether a song of the later format walks by its own 32-bit track sizes: a whole header, then
// each counted track at least its header and one event, inside the song, its events reaching an
// end-of-track event inside its size. What every converted song of that format must do.
bool walksByItsG36Sizes(std::string_view song);

}  // namespace noza::build
