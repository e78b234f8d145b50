#pragma once
// The events the conversion puts into a song, as pure functions from values to events: the
// exclusive block of one area of the CM6 file, the tempo events, the pad note, the rests of a
// RestMeasure, and the same-measure event moved past them. None of them reads or writes a file.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/conversion_options.h"
#include "formats/cm64_area_table.h"
#include "formats/rcp_layout.h"
#include "formats/song_layout.h"

namespace noza {

// An event the conversion puts into a song, as values that any layout writes in its own bytes
// (SongLayout::putEvent). A track exclusive (98h) carries its message as a track keeps it
// (without its opening F0, up to and including its end mark F7); the layout writes the message
// into as few continuation events as their data bytes need, the last filled up with F7.
struct InsertedEvent {
    EventValues values;
    std::vector<std::uint8_t> message;

    friend bool operator==(const InsertedEvent&, const InsertedEvent&) = default;
};
using InsertedEvents = std::vector<InsertedEvent>;

// Records in RCP 2.0's form, as the event tables hold them, as inserted events: an
// exclusive's continuation records folded into its message.
InsertedEvents insertedEvents(std::span<const RcpEvent> records);
// The bytes that `layout` writes for the events, and their number.
std::vector<std::uint8_t> eventBytes(std::span<const InsertedEvent> events, const SongLayout& layout);
std::uint32_t eventBytesSize(std::span<const InsertedEvent> events, const SongLayout& layout);

// What the measure put in front of track 1 adds: its bytes, and its length in units of
// `exclusiveStep` (one unit per CM6 block, two for the pad note).
struct InsertedMeasureSize {
    std::uint32_t insertedBytes = 0;
    std::uint32_t measureUnits = 0;
};
InsertedMeasureSize insertedMeasureSize(const ConversionOptions& options, const SongLayout& layout = rcp2Layout);

// When track 1 cannot hold that measure, an empty track carries the part of it that sets the
// modules up: the GS messages, the CM-64 reset or the CM6 blocks, the pad note and the measure
// end, as many units long. Track 1 keeps the two tempo events and the LA bank around rests.
std::uint32_t setupMeasureBytes(const ConversionOptions& options, const SongLayout& layout = rcp2Layout);

// The LA bank event in front of a track's events: none with /B.
std::uint32_t laBankBytes(const ConversionOptions& options, const SongLayout& layout = rcp2Layout);

// One area of the CM6 file as an exclusive message to the area's address: a start event of
// `exclusiveStep` steps, the header, and the checksum marks around the address and the data.
// `data` holds the area's bytes of the CM6 file.
InsertedEvent cm6Block(const Cm64AreaRow& row, std::span<const std::uint8_t> data, std::uint8_t exclusiveStep);

// The tempo ratio that makes the inserted measure last as long as at tempo 120 and timebase 48
// (a little over 8 seconds, what the MIDI line needs for the whole set-up) whatever the song's
// tempo and timebase. At timebase 48 it is 7680 / tempo + 1, and FFh where that needs more than
// a byte (tempo 1 to 30), the fastest pace a byte holds; at another timebase it is that ratio
// x 48 / timebase, rounded down, so that the measure and each block's time before the next are
// never shorter than at timebase 48 (1 at the least). A tempo of 0 has no such value and is
// refused (207).
std::uint8_t pseudoTempoValue(std::uint8_t tempo, std::uint32_t timebase);
// The same for a layout whose gate field holds values up to `largest` (RCP 3.0: FFFFh).
std::uint32_t pseudoTempoValue(std::uint32_t tempo, std::uint32_t timebase, std::uint32_t largest);

// The tempo events around the inserted measure: the pseudo tempo of `ratio`, and the normal
// tempo that gives the song its own tempo back (ratio 40h: 64/64).
RcpEvent tempoEvent(std::uint8_t ratio);
inline constexpr std::uint8_t normalTempoRatio = 0x40;

// The silent note that ends the inserted measure: two units long.
RcpEvent padNote(std::uint8_t exclusiveStep);

// The rests of a RestMeasure lasting `restLength` steps: repeated 192-step silent notes, the
// remainder and the measure end.
std::vector<RcpEvent> restEvents(std::uint32_t restLength);
// The rests of `layout`: where its step field holds the whole length, one silent note of it and
// the measure end; otherwise restEvents.
InsertedEvents restMeasure(std::uint32_t restLength, const SongLayout& layout);
// A tempo change to `ratio` (in 64ths of the song's tempo), of any layout.
InsertedEvent tempoChange(std::uint32_t ratio);

// A same-measure event of a track moved one measure on and `insertedBytes` further, so that it
// still repeats the same music; nothing when a field would not hold its new value.
std::optional<RcpEvent> movedSameMeasure(const RcpEvent& event, std::uint32_t insertedBytes);

inline constexpr RcpEvent measureEndEvent{rcp::eventCode::measureEnd, 0, 0, 0};

}  // namespace noza
