#pragma once
#include <cstdint>
#include <vector>

#include "base/file_services.h"
#include "convert/input_checks.h"
#include "formats/rcp_layout.h"
#include "base/conversion_options.h"
#include "base/diagnostics.h"
#include "base/progress.h"

namespace noza {

// What the measure put in front of track 1 adds: its bytes, and its length in units of
// `exclusiveStep` (one unit per CM6 block, two for the pad note).
struct InsertedMeasureSize {
    std::uint32_t insertedBytes = 0;
    std::uint32_t measureUnits = 0;
};
InsertedMeasureSize insertedMeasureSize(const ConversionOptions& options);

// The tempo ratio that makes the inserted measure last as long as at tempo 120 and timebase 48
// (a little over 8 seconds, what the MIDI line needs for the whole set-up) whatever the song's
// tempo and timebase: 368,640 / (tempo x timebase) + 1. Where that needs more than a byte (a
// slow song at timebase 48: tempo 1 to 30) it gets FFh, the fastest pace a byte holds; a tempo
// of 0 has no such value and is refused (207). At timebase 48 this is 7680 / tempo + 1.
std::uint8_t pseudoTempoValue(std::uint8_t tempo, std::uint32_t timebase);

// The rests of a RestMeasure lasting `restLength` steps: repeated 192-step silent notes, the
// remainder and the measure end.
std::vector<RcpEvent> restEvents(std::uint32_t restLength);

// Converts the checked song: streams the RCP file into the WorkFile with the CM6 file (or the
// CM-64 reset) embedded in an extra measure, then puts the result in the song's place. The
// WorkFile and the address report are handed over once they are complete; until then a failure
// removes them.
void convertSong(const FileNames& names, const ConversionOptions& options, RunFiles& files, Progress& progress,
                 Diagnostics& diagnostics);

}  // namespace noza
