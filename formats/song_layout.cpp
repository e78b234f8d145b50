/*
 * Holds the two song formats as tables of places, codes and limits, with the methods that read and
 * write headers and events through them. The formats differ in these values and not in branches,
 * so the same methods serve both. Apart from storedGsdName, the readers index the bytes they are
 * given without checking the length, so the header or event must be there whole.
 */
#include "formats/song_layout.h"

#include <algorithm>

namespace noza {

using namespace rcp;

// The event fields stand in the order code, velocity, step, gate, so {3, 1} puts the velocity in
// byte 3. In the same-measure target the offset's two low bits share their place with the
// measure's two high bits: measure 105h with offset 30h gives 3105h, stored as 05 31 00.
const SongLayout rcp2Layout{
    .signature = magicText,
    .title = title,
    .tempo = tempo,
    .timebaseLow = timebaseLow,
    .timebaseHigh = timebaseHigh,
    .cm6FileName = cm6FileName,
    .gsdFileNames = {{gsdFileName, {0, 0}}},
    .trackCount = trackCount,
    .zeroTimebaseMeans = zeroTimebaseMeans,
    .zeroTrackCountMeans = zeroTrackCountMeans,
    .headerSize = headerSize,
    .trackSize = trackSize,
    .trackPlayback = trackPlayback,
    .trackMuteBit = trackMuteBit,
    .trackMemo = trackMemo,
    .trackHeaderSize = trackHeaderSize,
    .eventSize = eventSize,
    .eventFields = {{0, 1}, {3, 1}, {1, 1}, {2, 1}},
    .endOfTrackCode = eventCode::endOfTrack,
    .sameMeasureCode = eventCode::sameMeasure,
    .exclusiveContinuation = {eventCode::exclusiveContinuation, 2, 2},
    // Bytes 1 to 3: the measure number in 10 bits, the offset in 16 bits from bit 8 on.
    .sameMeasureTarget = {1, 3, 10, 8, 1},
    .setupInEmptyTrack = true,
};

namespace {
// The length of 32 is given because a view made from the literal alone would stop before the
// closing NUL, at 31.
constexpr std::string_view rcp3Signature{"COME ON MUSIC RECOMPOSER RCP3.0\0", 32};
static_assert(rcp3Signature.size() == fieldOf(rcp3HeaderFields, "signature").width);

// The timebase's two bytes, low byte first.
constexpr Field rcp3Timebase = fieldOf(rcp3HeaderFields, "timebase");
}  // namespace

// The 16-bit timebase is split into two one-byte fields so that timebase() reads it as it does in
// RCP 2.0. Measure and target share no bits here, so every 16-bit target fits.
const SongLayout rcp3Layout{
    .signature = rcp3Signature,
    .title = fieldOf(rcp3HeaderFields, "title"),
    .tempo = fieldOf(rcp3HeaderFields, "tempo"),
    .timebaseLow = {rcp3Timebase.offset, 1},
    .timebaseHigh = {rcp3Timebase.offset + 1, 1},
    .cm6FileName = fieldOf(rcp3HeaderFields, "cm6FileName"),
    .gsdFileNames = {{fieldOf(rcp3HeaderFields, "gsdFileName"), fieldOf(rcp3HeaderFields, "gsdFileNameB")}},
    .trackCount = fieldOf(rcp3HeaderFields, "trackCount"),
    .zeroTimebaseMeans = zeroTimebaseMeans,
    .zeroTrackCountMeans = 36,
    .headerSize = endOf(rcp3HeaderFields),
    .trackSize = fieldOf(rcp3TrackHeaderFields, "trackSize"),
    // The track number and rhythm flag stand before them.
    .trackPlayback = stretchOf(rcp3TrackHeaderFields, "channel", "mode"),
    .trackMuteBit = trackMuteBit,
    .trackMemo = fieldOf(rcp3TrackHeaderFields, "trackMemo"),
    .trackHeaderSize = endOf(rcp3TrackHeaderFields),
    .eventSize = 6,
    .eventFields = {{0, 1}, {1, 1}, {2, 2}, {4, 2}},
    .endOfTrackCode = eventCode::endOfTrack,
    .sameMeasureCode = eventCode::sameMeasure,
    .exclusiveContinuation = {eventCode::exclusiveContinuation, 1, 5},
    // The measure in the step field, the target in the gate field: the target's event counted
    // from 30h for the track's first event.
    .sameMeasureTarget = {2, 4, 16, 16, 6},
    .setupInEmptyTrack = false,
};

namespace {
constexpr const SongLayout* layouts[] = {&rcp2Layout, &rcp3Layout};
}  // namespace
// constinit has the span ready before any dynamic initializer runs.
constinit const std::span<const SongLayout* const> songLayouts{layouts};

// "SONG    .CM6" gives "SONG.CM6". Dropping these bytes cannot split a Shift-JIS character, as
// neither value is a valid second byte.
std::string storedFileName(std::span<const std::uint8_t> header, rcp::Field field) {
    std::string name;
    for (std::uint32_t i = 0; i < field.width; ++i) {
        const std::uint8_t b = header[field.offset + i];
        if (b != 0x20 && b != 0x00) name += static_cast<char>(b);
    }
    return name;
}

std::string storedCm6Name(std::span<const std::uint8_t> header, const SongLayout& layout) {
    return storedFileName(header, layout.cm6FileName);
}

std::string storedGsdName(std::span<const std::uint8_t> header, const SongLayout& layout, std::size_t port) {
    const rcp::Field field = layout.gsdFileNames[port];
    // The second field of RCP 2.0 has width 0 and ends here. The length check must come before
    // storedFileName, which reads the whole field; `port` itself is not checked and must be 0 or
    // 1.
    if (field.width == 0 || header.size() < field.end()) return {};
    const std::string name = storedFileName(header, field);
    // The casts matter where char is signed: Shift-JIS bytes from 80h on would be negative and
    // pass for control bytes.
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F;
    });
    return name.find('.') != std::string::npos && !control ? name : std::string();
}

// Bytes E0h and 01h give 224 + 256 = 480 ticks; two zero bytes give 48.
std::uint32_t SongLayout::timebase(std::span<const std::uint8_t> header) const {
    const std::uint32_t stored = header[timebaseLow.offset] + 256u * header[timebaseHigh.offset];
    return stored == 0 ? zeroTimebaseMeans : stored;
}

// A stored 0 is 18 tracks in RCP 2.0 and 36 in RCP 3.0.
std::uint32_t SongLayout::tracks(std::span<const std::uint8_t> header) const {
    const std::uint32_t stored = number(header, 0, trackCount);
    return stored == 0 ? zeroTrackCountMeans : stored;
}

EventValues SongLayout::eventValues(std::span<const std::uint8_t> event) const {
    return {static_cast<std::uint8_t>(number(event, 0, eventFields.code)),
            static_cast<std::uint8_t>(number(event, 0, eventFields.velocity)), number(event, 0, eventFields.step),
            number(event, 0, eventFields.gate)};
}

// putNumber keeps only the low bytes that the field holds: a step of 300 would become 44 in the
// one-byte field of RCP 2.0. Values must therefore be within largestStep() and largestGate()
// beforehand.
void SongLayout::putEvent(std::span<std::uint8_t> event, const EventValues& values) const {
    for (std::uint32_t i = 0; i < eventSize; ++i) event[i] = 0;
    putNumber(event, eventFields.code, values.code);
    putNumber(event, eventFields.velocity, values.velocity);
    putNumber(event, eventFields.step, values.step);
    putNumber(event, eventFields.gate, values.gate);
}

}  // namespace noza
