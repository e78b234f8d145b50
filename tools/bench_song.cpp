// Writes a song of about the given size for the benchmark, with the full CM6 file beside it:
// 36 tracks, a same-measure repeat every forty events, a track 1 that still takes the whole
// set-up measure, the other tracks filled up to the size.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/song_builder.h"

namespace {

using noza::RcpEvent;
using noza::build::TrackSpec;

// Notes and measure ends, with a repeat of the track's first measure every fortieth event.
std::vector<RcpEvent> trackEvents(std::size_t bytes) {
    std::vector<RcpEvent> events;
    for (std::size_t i = 0; (events.size() + 1) * noza::rcp::eventSize < bytes; ++i) {
        if (i % 40 == 39)
            events.push_back(RcpEvent{noza::rcp::eventCode::sameMeasure, 0x01, 0x2C, 0x00});  // measure 1, offset 44
        else if (i % 8 == 3)
            events.push_back(RcpEvent{noza::rcp::eventCode::measureEnd, 0, 0, 0});
        else
            events.push_back(RcpEvent{static_cast<std::uint8_t>(0x30 + i % 40), 24, 20, 100});
    }
    return events;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_song BYTES DIRECTORY\n";
        return 2;
    }
    const std::size_t size = std::strtoul(argv[1], nullptr, 10);
    const std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    constexpr std::size_t trackCount = 36;
    constexpr std::size_t firstTrackBytes = 16000;  // the set-up measure still fits beside it
    constexpr std::size_t largestLaterTrack = 65000;
    const std::size_t rest = size > firstTrackBytes + 1414 ? size - firstTrackBytes - 1414 : 0;
    const std::size_t later = std::min(largestLaterTrack, std::max<std::size_t>(rest / (trackCount - 1), 48));

    noza::build::SongSpec song;
    song.title = "BENCHMARK SONG";
    song.tracks.push_back(TrackSpec{"FIRST", trackEvents(std::min(firstTrackBytes, size) - 48), {}, true});
    for (std::size_t t = 2; t <= trackCount; ++t)
        song.tracks.push_back(TrackSpec{"TRACK " + std::to_string(t), trackEvents(later - 48), {}, true});
    std::ofstream(dir / "song.rcp", std::ios::binary) << noza::build::buildSong(song);
    std::ofstream(dir / "sound.cm6", std::ios::binary) << noza::build::buildCm6Image(3);
    return 0;
}
