// Converts a generated song in memory with the core alone (base, formats, convert): the proof
// that the core builds and links with nothing but the C++ standard library, as the web page
// and the Windows console need it. Exit status 0 when the song came out converted.
#include <cstdio>
#include <string>

#include "base/memory_files.h"
#include "convert/conversion.h"
#include "convert/input_checks.h"
#include "tools/song_builder.h"

namespace {

class CountedProgress final : public noza::Progress {
public:
    void logLine(std::string_view, std::string_view) override { ++lines; }
    int lines = 0;
};

}  // namespace

int main() {
    using namespace noza;
    build::SongSpec song;
    song.tracks = {{"ONE", build::someNotes(3), {}, true}, {"TWO", build::someNotes(2), {}, true}};
    const std::string source = build::buildSong(song);

    MemoryFileServices memory;
    memory.files["SONG.RCP"] = source;
    memory.files["SOUND.CM6"] = build::buildCm6Image();
    ConversionOptions options;
    options.logMode = true;
    CountedProgress progress;
    Diagnostics diagnostics;
    try {
        RunFiles files(memory);
        CheckedFiles checked = checkInputFiles("SONG", options, files, progress, diagnostics);
        convertSong(checked, options, files, progress, diagnostics);
    } catch (const NozaError& e) {
        std::printf("the core refused the song with code %d\n", e.code());
        return 1;
    }
    const std::size_t grown = memory.files["SONG.RCP"].size() - source.size();
    const bool converted = memory.files["SONG.OLD"] == source && grown == insertedMeasureSize(options).insertedBytes + 24;
    std::printf("%s: %zu bytes added, %d log lines\n", converted ? "converted" : "NOT converted", grown, progress.lines);
    return converted ? 0 : 1;
}
