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

// Converts the checked song: streams the RCP file into the WorkFile with the CM6 file (or the
// CM-64 reset) embedded in an extra measure, then puts the result in the song's place. The song
// and the CM6 file are read from the files the input checks opened, from their first byte; the
// conversion closes them. The WorkFile and the address report are handed over once they are
// complete; until then a failure removes them.
void convertSong(CheckedFiles& checked, const ConversionOptions& options, RunFiles& files, Progress& progress,
                 Diagnostics& diagnostics);

}  // namespace noza
