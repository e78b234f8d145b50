#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/rcp_format.h"

namespace noza {

// The RCP 2.0 file as the conversion walks it, its places taken from the format's table
// (rcp_format.h): only the places it reads or rewrites are named; every other byte is copied
// through untouched. Numbers are stored low byte first.
namespace rcp {

inline constexpr std::string_view magicText = "RCM-PC98V2.0(C)COME ON MUSIC";

// RcpHeader
inline constexpr Field magic = fieldOf(rcp2HeaderFields, "signature");
inline constexpr Field title = fieldOf(rcp2HeaderFields, "title");
inline constexpr Field tempo = fieldOf(rcp2HeaderFields, "tempo");
// Ticks per quarter note, 16 bits in two places: the low byte right before the tempo, the high
// byte right after the track count. A stored 0 means the classic 48.
inline constexpr Field timebaseLow = fieldOf(rcp2HeaderFields, "timebaseLow");
inline constexpr Field timebaseHigh = fieldOf(rcp2HeaderFields, "timebaseHigh");
inline constexpr Field cm6FileName = fieldOf(rcp2HeaderFields, "cm6FileName");
inline constexpr Field gsdFileName = fieldOf(rcp2HeaderFields, "gsdFileName");
inline constexpr Field trackCount = fieldOf(rcp2HeaderFields, "trackCount");
inline constexpr std::uint32_t headerSize = endOf(rcp2HeaderFields);
inline constexpr std::uint32_t firstTrackOffset = headerSize;

static_assert(magicText.size() == magic.width);
static_assert(timebaseLow.end() == tempo.offset && timebaseHigh.offset == trackCount.end());

inline constexpr std::uint32_t zeroTimebaseMeans = 48;
// The header keeps a track count of 18, the classic number, as 0.
inline constexpr std::uint32_t zeroTrackCountMeans = 18;

inline constexpr std::uint32_t eventSize = 4;

// Track header; offsets count from the track's first byte. The size covers the whole track,
// header and end-of-track event included.
inline constexpr Field trackSize = fieldOf(rcp2TrackHeaderFields, "trackSize");
// The MIDI channel, key shift, step shift and mode of the track; bit 0 of the mode mutes it.
inline constexpr Field trackPlayback = stretchOf(rcp2TrackHeaderFields, "channel", "mode");
inline constexpr std::uint8_t trackMuteBit = 0x01;
inline constexpr Field trackMemo = fieldOf(rcp2TrackHeaderFields, "trackMemo");
inline constexpr std::uint32_t trackHeaderSize = endOf(rcp2TrackHeaderFields);
inline constexpr std::uint32_t trackEventsOffset = trackHeaderSize;
// A track that holds nothing but its end-of-track event.
inline constexpr std::uint32_t emptyTrackSize = trackHeaderSize + eventSize;

static_assert(trackSize.end() <= trackPlayback.offset && trackPlayback.end() == trackMemo.offset &&
              trackMemo.end() == trackEventsOffset);

// The `command` bytes the conversion reads or writes.
namespace eventCode {
inline constexpr std::uint8_t note = 0x3C;  // key 60, only ever written silent as a time filler
inline constexpr std::uint8_t exclusiveStart = 0x98;
inline constexpr std::uint8_t exclusiveContinuation = 0xF7;
inline constexpr std::uint8_t bankProgram = 0xE2;
inline constexpr std::uint8_t tempoChange = 0xE7;
inline constexpr std::uint8_t repeatEnd = 0xF8;
inline constexpr std::uint8_t repeatStart = 0xF9;
inline constexpr std::uint8_t sameMeasure = 0xFC;
inline constexpr std::uint8_t measureEnd = 0xFD;
inline constexpr std::uint8_t endOfTrack = 0xFE;
}  // namespace eventCode

// The length of the whole events at the front of `bytes` that a track walk passes as they stand:
// up to the first same-measure event, which is rewritten, or end-of-track event, which ends
// the track.
constexpr std::size_t plainEventBytes(std::span<const std::uint8_t> bytes) {
    std::size_t plain = 0;
    while (plain + eventSize <= bytes.size() && bytes[plain] != eventCode::sameMeasure &&
           bytes[plain] != eventCode::endOfTrack)
        plain += eventSize;
    return plain;
}

// Marks inside an exclusive message as a track stores it (without its opening F0): the
// sequencer computes the checksum over the bytes between the two checksum marks itself.
namespace exclusiveMark {
inline constexpr std::uint8_t checksumStart = 0x83;  // right before the first address byte
inline constexpr std::uint8_t checksumHere = 0x84;   // where the checksum byte is sent
inline constexpr std::uint8_t messageEnd = 0xF7;     // also fills the last event when it is half used
}  // namespace exclusiveMark

}  // namespace rcp

// The two fields a same-measure event packs into its bytes 1 to 3. Held wider than the event
// can store them, so that a moved value can be checked before it is written back.
struct SameMeasureFields {
    std::uint32_t measureNumber = 0;  // 10 bits in the event
    std::uint32_t offsetAddress = 0;  // 16 bits in the event, a multiple of 4

    friend constexpr bool operator==(const SameMeasureFields&, const SameMeasureFields&) = default;
};

namespace rcp {
inline constexpr std::uint32_t measureNumberLimit = 1u << 10;  // first value that does not fit
inline constexpr std::uint32_t offsetAddressLimit = 1u << 16;
}  // namespace rcp

}  // namespace noza
