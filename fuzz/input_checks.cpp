// The input checks alone on any song and CM6 file (and GSD file): a checked name set or an error code, and
// the song never changed.
#include <cstdint>
#include <string>

#include "base/memory_files.h"
#include "frame/input_files.h"

namespace {
class Quiet final : public noza::Progress {
public:
    void logLine(std::string_view, std::string_view) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = in.empty() ? 0 : static_cast<std::uint8_t>(in[0]) * in.size() / 256;
    const std::string song = in.substr(0, cut), cm6 = in.substr(cut);
    noza::MemoryFileServices memory;
    memory.files["SONG.RCP"] = song;
    memory.files["SOUND.CM6"] = cm6;
    // The same bytes as the GSD file a song may name, and as SONG.GSD for /O.
    memory.files["SOUND.GSD"] = cm6;
    memory.files["SONG.GSD"] = cm6;
    noza::ConversionOptions options;
    options.cm64Reset = size % 3 == 0;
    options.cm6NameFromRcp = size % 5 == 0;
    options.gsdFile = size % 7 != 0;
    Quiet progress;
    noza::Diagnostics diagnostics;
    try {
        noza::RunFiles files(memory);
        (void)noza::checkInputFiles("SONG", options, files, progress, diagnostics);
    } catch (const noza::NozaError&) {
    }
    if (memory.files["SONG.RCP"] != song) __builtin_trap();
    return 0;
}
