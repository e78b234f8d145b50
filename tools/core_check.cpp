// Converts a generated song in memory with the core alone (base, formats, convert): bytes and the
// CM6 file's image in, bytes and events out, with no file, no name and no virtual disk. The proof
// that the core builds and links with nothing but the C++ standard library, as the web page and
// the Windows console need it. Exit status 0 when the song came out converted.
#include <cstdio>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "tools/song_builder.h"

namespace {

class CountedEvents final : public noza::ConversionEvents {
public:
    void stepBegun(noza::ConversionStep, int) override { ++steps; }
    void setupPartReached(const noza::SetupPart& part) override { sent += part.isSent() ? 1 : 0; }
    int steps = 0;
    int sent = 0;
};

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

int main() {
    using namespace noza;
    build::SongSpec song;
    song.tracks = {{"ONE", build::someNotes(3), {}, true}, {"TWO", build::someNotes(2), {}, true}};
    const std::vector<std::uint8_t> source = bytesOf(build::buildSong(song));
    const std::vector<std::uint8_t> cm6 = bytesOf(build::buildCm6Image());

    const SetupImage setups[] = {setupImageOf(cm6Format, cm6)};
    CountedEvents events;
    const ConvertedSong converted = convert(source, rcp2Layout, setups, ConversionOptions{}, events);
    if (converted.refusal) {
        std::printf("the core refused the song with code %d\n", converted.refusal->code);
        return 1;
    }
    // The measure in front of track 1, and rests and the LA bank (24 bytes) in front of track 2.
    const SetupPace pace = setupPace(ConversionOptions{}, rcp2Layout, 120, 48);
    const std::size_t grown = converted.bytes.size() - source.size();
    const bool converted_ = grown == insertedMeasureSize(ConversionOptions{}, rcp2Layout, pace, setups).insertedBytes + 24 &&
                            std::equal(source.begin(), source.begin() + 0x20, converted.bytes.begin());
    std::printf("%s: %zu bytes added, %d steps, %d blocks\n", converted_ ? "converted" : "NOT converted", grown,
                events.steps, events.sent);
    return converted_ ? 0 : 1;
}
