#pragma once
// A song format as the conversion's plan and writer see it: where its header keeps what they
// read or rewrite, how a track begins, how long an event is, how an exclusive message goes on
// from one event to the next, and how a same-measure repeat keeps its target. They take every
// offset, width, code and limit from one such value; RCP 2.0 is the first (rcp2Layout).
//
// The conversion logs the header's fields in the order title, tempo, CM6 file name, track count;
// it copies the header in the order of its bytes, each step as far as its field's end (a field
// that lies before the last one copied is copied with it: RCP 3.0 keeps the track count before
// the tempo).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/rcp_layout.h"

namespace noza {

// The values of one event, whatever the bytes that hold them: RCP 2.0 keeps command, step, gate
// and velocity in a byte each, RCP 3.0 code, velocity, a 16-bit step and a 16-bit gate.
struct EventValues {
    std::uint8_t code = 0;
    std::uint8_t velocity = 0;
    std::uint32_t step = 0;
    std::uint32_t gate = 0;

    friend constexpr bool operator==(const EventValues&, const EventValues&) = default;
};

struct SongLayout {
    std::string_view signature;  // at the file's first byte
    // The header, from the file's first byte. Numbers are stored low byte first.
    rcp::Field title;
    rcp::Field tempo;
    rcp::Field timebaseLow;   // ticks per quarter note: the low byte, and the high byte
    rcp::Field timebaseHigh;  //   (a stored 0 means zeroTimebaseMeans)
    rcp::Field cm6FileName;
    // The names of the GS modules' set-up files (GSD) the song names: one in RCP 2.0, two in RCP
    // 3.0 (its first two fields); a field of width 0 is none.
    std::array<rcp::Field, 2> gsdFileNames{};
    rcp::Field trackCount;    // a stored 0 means zeroTrackCountMeans
    std::uint32_t zeroTimebaseMeans = 0;
    std::uint32_t zeroTrackCountMeans = 0;
    std::uint32_t headerSize = 0;  // where track 1 begins

    // A track's header, from its first byte; the size covers the whole track.
    rcp::Field trackSize;       // its width is the size field's, which sets the largest track
    rcp::Field trackPlayback;   // MIDI channel, key shift, step shift and mode, the mode last
    std::uint8_t trackMuteBit = 0;  // of the mode
    rcp::Field trackMemo;
    std::uint32_t trackHeaderSize = 0;  // where its events begin

    std::uint32_t eventSize = 0;
    // Where an event keeps its values, from its first byte.
    struct EventFields {
        rcp::Field code, velocity, step, gate;
    } eventFields;
    std::uint8_t endOfTrackCode = 0;
    std::uint8_t sameMeasureCode = 0;

    // An exclusive message goes on in events of this code, each carrying `dataBytes` bytes of
    // the message from its byte `firstDataByte` on.
    struct ExclusiveContinuation {
        std::uint8_t code = 0;
        std::uint32_t firstDataByte = 0;
        std::uint32_t dataBytes = 0;
    } exclusiveContinuation;

    // A same-measure event keeps its target in `bytes` bytes from its byte `firstByte` on, low
    // byte first, as the number V = offset << offsetShift | measure: the measure number in the
    // low `measureBits` bits, the offset (a multiple of the event size, whose low bits stay
    // clear under the measure number) above.
    struct SameMeasureTarget {
        std::uint32_t firstByte = 0;
        std::uint32_t bytes = 0;
        std::uint32_t measureBits = 0;
        std::uint32_t offsetShift = 0;
        std::uint32_t bytesPerUnit = 1;  // the target counts bytes (RCP 2.0) or events (RCP 3.0)
    } sameMeasureTarget;

    // Track 1 whose size field cannot take the whole set-up measure leaves the set-up to the
    // song's last empty track (RCP 2.0, 16-bit sizes). A layout without it refuses such a song.
    bool setupInEmptyTrack = false;

    // The largest size the size field holds.
    constexpr std::uint32_t largestTrackSize() const {
        return static_cast<std::uint32_t>((std::uint64_t{1} << (8 * trackSize.width)) - 1);
    }
    // The largest value an event's step or gate field holds.
    constexpr std::uint32_t largestStep() const { return largest(eventFields.step); }
    constexpr std::uint32_t largestGate() const { return largest(eventFields.gate); }
    static constexpr std::uint32_t largest(rcp::Field field) {
        return static_cast<std::uint32_t>((std::uint64_t{1} << (8 * field.width)) - 1);
    }
    // A track with nothing but its header and its end-of-track event.
    constexpr std::uint32_t emptyTrackSize() const { return trackHeaderSize + eventSize; }

    // The number stored low byte first in `field` of `bytes`, from `base` on.
    static std::uint32_t number(std::span<const std::uint8_t> bytes, std::size_t base, rcp::Field field);
    // The same number written back; `bytes` has room for it.
    static void putNumber(std::span<std::uint8_t> bytes, rcp::Field field, std::uint32_t value);

    std::uint32_t timebase(std::span<const std::uint8_t> header) const;
    std::uint32_t tracks(std::span<const std::uint8_t> header) const;
    std::uint32_t trackSizeAt(std::span<const std::uint8_t> song, std::size_t trackStart) const {
        return number(song, trackStart, trackSize);
    }

    // An event's values, and the event's bytes holding them (every other byte 0); `event` holds
    // eventSize bytes.
    EventValues eventValues(std::span<const std::uint8_t> event) const;
    void putEvent(std::span<std::uint8_t> event, const EventValues& values) const;

    // The target of a same-measure event, and the event with another target; nothing when the
    // target does not fit the event.
    SameMeasureFields targetOf(std::span<const std::uint8_t> event) const;
    bool fits(const SameMeasureFields& target) const;
    void putTarget(std::span<std::uint8_t> event, const SameMeasureFields& target) const;
};

// The name of the CM6 file a song's header names: the bytes of its field (12, RCP 3.0: 16)
// without any blank or NUL, wherever they stand; empty when it names none. `header` holds the
// field.
std::string storedCm6Name(std::span<const std::uint8_t> header, const SongLayout& layout);
// The GSD file the header names for port `port` (0: A, the only one of RCP 2.0; 1: B), or
// nothing: a field that holds no name of a file (no point in it, or a control byte) names none.
std::string storedGsdName(std::span<const std::uint8_t> header, const SongLayout& layout, std::size_t port);
// The same for any file name field of the header.
std::string storedFileName(std::span<const std::uint8_t> header, rcp::Field field);

// RCP 2.0, the songs of the PC-9801 sequencers ("RCM-PC98V2.0(C)COME ON MUSIC").
extern const SongLayout rcp2Layout;
// RCP 3.0, the later songs of 18 or 36 tracks (G18, G36: "COME ON MUSIC RECOMPOSER RCP3.0").
extern const SongLayout rcp3Layout;
// The layouts a song's signature chooses from.
extern const std::span<const SongLayout* const> songLayouts;

// Used for every event of a song: defined here, so that they can be inlined.
inline std::uint32_t SongLayout::number(std::span<const std::uint8_t> bytes, std::size_t base, rcp::Field field) {
    std::uint32_t value = 0;
    for (std::uint32_t i = field.width; i-- > 0;) value = value << 8 | bytes[base + field.offset + i];
    return value;
}

inline void SongLayout::putNumber(std::span<std::uint8_t> bytes, rcp::Field field, std::uint32_t value) {
    for (std::uint32_t i = 0; i < field.width; ++i, value >>= 8) bytes[field.offset + i] = static_cast<std::uint8_t>(value);
}

inline SameMeasureFields SongLayout::targetOf(std::span<const std::uint8_t> event) const {
    const SameMeasureTarget& t = sameMeasureTarget;
    const std::uint64_t v = number(event, 0, {t.firstByte, t.bytes});
    const std::uint64_t measureMask = (std::uint64_t{1} << t.measureBits) - 1;
    const std::uint64_t underMeasure = (std::uint64_t{1} << (t.measureBits - t.offsetShift)) - 1;
    return {static_cast<std::uint32_t>(v & measureMask), static_cast<std::uint32_t>((v >> t.offsetShift) & ~underMeasure)};
}

inline bool SongLayout::fits(const SameMeasureFields& target) const {
    const SameMeasureTarget& t = sameMeasureTarget;
    const std::uint64_t underMeasure = (std::uint64_t{1} << (t.measureBits - t.offsetShift)) - 1;
    return target.measureNumber < (std::uint64_t{1} << t.measureBits) &&
           target.offsetAddress < (std::uint64_t{1} << (8 * t.bytes - t.offsetShift)) &&
           (target.offsetAddress & underMeasure) == 0;
}

inline void SongLayout::putTarget(std::span<std::uint8_t> event, const SameMeasureFields& target) const {
    const SameMeasureTarget& t = sameMeasureTarget;
    const std::uint64_t v = std::uint64_t{target.offsetAddress} << t.offsetShift | target.measureNumber;
    putNumber(event, {t.firstByte, t.bytes}, static_cast<std::uint32_t>(v));
}

}  // namespace noza
