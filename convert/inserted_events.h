#pragma once
// The events the conversion puts into a song, as pure functions from values to events: the
// exclusive block of one part of a set-up file, the tempo events, the pad note, the rests of a
// RestMeasure, and the same-measure event moved past them. None of them reads or writes a file.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/conversion_options.h"
#include "formats/cm64_area_table.h"
#include "formats/setup_image.h"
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
InsertedEvents insertedEvents(std::span<const EventValues> records);
// The bytes that `layout` writes for the events, and their number.
std::vector<std::uint8_t> eventBytes(std::span<const InsertedEvent> events, const SongLayout& layout);
std::uint32_t eventBytesSize(std::span<const InsertedEvent> events, const SongLayout& layout);

// How the set-up measure is played, worked out from the song's tempo and timebase: the pseudo
// tempo, the steps of a CM6 block (the pad note lasts two), and with /W what a tick lasts, so
// that each message is given the time an early module needs.
//
// At timebase 48 the ratio is 7680 / tempo + 1 (FFh where that needs more than a byte), which
// makes the measure last about as long as at tempo 120, a little over 8 seconds: what the MIDI
// line needs for the whole set-up. At a higher timebase the steps of the measure are multiplied
// until the ratio, scaled to match and rounded down, comes to 32 or more (as far as the pad
// note's step field allows): the measure and each block's time before the next are never
// shorter than at timebase 48, and longer by less than 1/32. Scaling the ratio alone would round
// it to a few units at high timebases (3.1 at timebase 480 and tempo 255), or below 1 at RCP
// 3.0's fast tempos.
struct SetupPace {
    std::uint32_t ratio = 0;  // the pseudo tempo, in 64ths of the song's tempo; 0 for tempo 0
    std::uint32_t blockSteps = normalExclusiveStep;
    bool earlyModules = false;      // /W
    std::uint64_t tickRate = 0;     // tempo x ratio x timebase: ticks in 3,840 seconds
    std::uint32_t largestStep = 0;  // what an event's step field holds
};
SetupPace setupPace(const ConversionOptions& options, const SongLayout& layout, std::uint32_t tempo,
                    std::uint32_t timebase);
// The ticks that last at least `microseconds` at the pace.
std::uint32_t ticksFor(const SetupPace& pace, std::uint64_t microseconds);

// The time a message takes on the MIDI line, and what /W leaves after it before the next one:
// its line time and 40 ms (420 ms after the CM-64 reset), what the first LA modules need not to
// overflow their exclusive buffer.
inline constexpr std::uint64_t lineMicrosecondsPerByte = 320;  // 31,250 baud, ten bits a byte
inline constexpr std::uint64_t earlyModulePause = 40'000;
inline constexpr std::uint64_t earlyModuleResetPause = 420'000;
std::uint64_t lineMicroseconds(const InsertedEvent& exclusive);

// The pieces of the set-up measure at its pace: an exclusive message gets its steps (`steps`
// of timebase 48, and with /W at least its line time and `pause`), silent notes after it where
// they pass its step field; the GS messages and the CM-64 reset have no steps of their own at
// timebase 48, each block of a set-up file one unit.
InsertedEvents pacedMessages(InsertedEvents messages, std::uint32_t steps, std::uint64_t pause, const SetupPace& pace);
InsertedEvents gsSetupMessages(const SetupPace& pace);
InsertedEvents cm64ResetMessage(const SetupPace& pace);
// The silent note that ends the measure: two blocks' steps.
InsertedEvent padNote(const SetupPace& pace);

// What the measure put in front of track 1 adds with the set-up files of `setups`: its bytes, its
// length in units (one per block of a set-up file, two for the pad note) as the work values count
// it, and its length in steps, summed from its events.
struct InsertedMeasureSize {
    std::uint32_t insertedBytes = 0;
    std::uint32_t measureUnits = 0;
    std::uint32_t measureSteps = 0;
};
InsertedMeasureSize insertedMeasureSize(const ConversionOptions& options, const SongLayout& layout,
                                        const SetupPace& pace, std::span<const SetupImage> setups);

// When track 1 cannot hold that measure, an empty track carries the part of it that sets the
// modules up: the GS messages, the CM-64 reset or the set-up files' blocks, the pad note and the
// measure end, as long. Track 1 keeps the two tempo events and the LA bank around rests.
std::uint32_t setupMeasureBytes(const ConversionOptions& options, const SongLayout& layout, const SetupPace& pace,
                                std::span<const SetupImage> setups);

// The LA bank event in front of a track's events: none with /B.
std::uint32_t laBankBytes(const ConversionOptions& options, const SongLayout& layout);

// The bytes of a set-up part's block at the pace in `layout` (its message after `steps` and the
// silent notes that carry on what passes the step field), and the block written straight into `out`, which holds that many and eventModelRoom
// more (each continuation event's model goes in eight bytes at once); how many were written.
inline constexpr std::size_t eventModelRoom = 8;
std::uint32_t setupBlockBytes(const SetupPart& part, const SetupFormat& format, const SetupPace& pace,
                              const SongLayout& layout);
std::size_t putSetupBlock(std::span<std::uint8_t> out, const SetupPart& part, const SetupFormat& format,
                          const SetupPace& pace, const SongLayout& layout);

// One part of a set-up file as an exclusive message to the part's address, with its format's
// identity: a start event of `exclusiveStep` steps, the header, and the checksum marks around
// the address and the part's bytes.
InsertedEvent setupBlock(const SetupPart& part, const SetupFormat& format, std::uint32_t exclusiveStep);

// The ratio of the normal tempo after the inserted measure, which gives the song its own tempo
// back (40h: 64/64).
inline constexpr std::uint8_t normalTempoRatio = 0x40;

// The rests of a RestMeasure lasting `restLength` steps: repeated 192-step silent notes (at
// most 255 to a repeat, a repeat after another), the remainder and the measure end.
std::vector<EventValues> restEvents(std::uint32_t restLength);
// The rests of `layout`: in RCP 2.0 restEvents; in a layout of wider steps silent notes as long
// as the field holds and the measure end, one note where it holds the whole length.
InsertedEvents restMeasure(std::uint32_t restLength, const SongLayout& layout);
// A tempo change to `ratio` (in 64ths of the song's tempo), of any layout: the pseudo tempo and
// the normal tempo around the inserted measure.
InsertedEvent tempoChange(std::uint32_t ratio);


inline constexpr EventValues measureEndEvent{rcp::eventCode::measureEnd, 0, 0, 0};

}  // namespace noza
