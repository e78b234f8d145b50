#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/rcp_layout.h"
#include "formats/song_layout.h"

namespace noza {

// The fixed pieces of the measure put in front of the song, each a list of RCP 2.0 records (as
// their values) closed by FF FF FF FF. The closing record is part of the table and is never
// written.
extern const std::span<const EventValues> GsSetupEvents;    // GS display text, GS master volume 0
extern const std::span<const EventValues> Cm64ResetEvents;  // CM-64 reset, instead of a CM6 file
extern const std::span<const EventValues> LaBankEvents;     // bank 127: the LA bank of a GS module

namespace eventTable {
inline constexpr std::uint8_t endMark = 0xFF;  // the first byte of the closing record
}

// The records of a table that are written: those before its closing record.
std::span<const EventValues> eventsToWrite(std::span<const EventValues> table);
std::size_t recordCount(std::span<const EventValues> table);
// The bytes those records take in a track.
inline std::uint32_t tableBytes(std::span<const EventValues> table) {
    return static_cast<std::uint32_t>(recordCount(table) * rcp::eventSize);
}

}  // namespace noza
