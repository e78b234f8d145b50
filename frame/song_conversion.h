#pragma once
#include "base/conversion_options.h"
#include "base/diagnostics.h"
#include "base/file_services.h"
#include "base/progress.h"
#include "frame/input_files.h"

namespace noza {

// Converts the checked song and puts the result in its place: announces the files, converts
// the song's bytes with the images of its set-up files (the CM6 file, none under /C; the GSD file
// where one goes in), logging every step of it, writes
// the converted song into the WorkFile (and under /A the address report), closes the files the
// input checks opened, and renames the song to its old name and the WorkFile to the song's (/R:
// the WorkFile stays). A song the conversion refuses is logged up to the step that refuses it,
// and the refusal raised there, naming the song. The WorkFile and the report are handed over
// once they are complete; until then a failure removes them.
void convertSong(CheckedFiles& checked, const ConversionOptions& options, RunFiles& files, Progress& progress,
                 Diagnostics& diagnostics);

}  // namespace noza
