#pragma once
#include <cstdint>
#include <vector>

#include "base/file_services.h"
#include "convert/input_checks.h"
#include "convert/inserted_events.h"
#include "formats/rcp_layout.h"
#include "base/conversion_options.h"
#include "base/diagnostics.h"
#include "base/progress.h"

namespace noza {

// Converts the checked song: plans each track from the song's bytes (conversion_plan.h) as it
// comes to it, then writes the track into the WorkFile as the plan says, with the CM6 file (or
// the CM-64 reset) embedded in an extra measure, and puts the result in the song's place. A song
// the plan refuses is written and logged up to the step that refuses it, and the refusal raised
// there.
// What follows the song's last track is copied from the song's file; the conversion closes the
// files the input checks opened. The WorkFile and the address report are handed over once they
// are complete; until then a failure removes them.
void convertSong(CheckedFiles& checked, const ConversionOptions& options, RunFiles& files, Progress& progress,
                 Diagnostics& diagnostics);

}  // namespace noza
