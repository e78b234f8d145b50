// Seed inputs for the fuzz targets, made by the song builder: songs with same-measure events,
// repeats, track exclusives, empty tracks, a track 1 too long for the set-up and bytes after
// the last track, in the layout each target reads.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/song_builder.h"

namespace {

namespace fs = std::filesystem;
using noza::RcpEvent;
using noza::build::SongSpec;
using noza::build::TrackSpec;

std::vector<std::string> songs() {
    std::vector<std::string> all;
    SongSpec s;
    std::vector<RcpEvent> events = noza::build::someNotes(3);
    events.push_back(RcpEvent{0xFC, 0x01, 0x2C, 0x00});                 // same measure
    events.push_back(RcpEvent{0xF9, 0, 0, 0x40});                       // repeat start
    events.push_back(RcpEvent{0x3C, 0x10, 0, 0x40});
    events.push_back(RcpEvent{0xF8, 2, 0, 0x40});                       // repeat end
    events.push_back(RcpEvent{0x98, 8, 0, 0});                          // a track exclusive
    events.push_back(RcpEvent{0xF7, 0, 0x41, 0x10});
    events.push_back(RcpEvent{0xF7, 0, 0xF7, 0xF7});
    s.tracks = {TrackSpec{"ONE", events, {}, true}, TrackSpec{"", {}, {}, true}, TrackSpec{"THREE", events, {}, true}};
    s.trailer = "\x1A TRAILER";
    all.push_back(noza::build::buildSong(s));
    // Track 1 too long for the set-up: the empty track 2 carries it.
    s.tracks[0].storedSize = 18160;
    all.push_back(noza::build::buildSong(s));
    s.tracks[0].storedSize.reset();
    s.tracks.resize(1);
    s.tempo = 30;
    s.timebase = 480;
    all.push_back(noza::build::buildSong(s));
    s.tracks[0].withEndEvent = false;
    all.push_back(noza::build::buildSong(s));
    // RCP 3.0: a G36 song of the real shape, and a G18 song.
    noza::build::G36SongSpec g36 = noza::build::realShapeG36Song();
    all.push_back(noza::build::buildG36Song(g36));
    g36.trackCount = 18;
    g36.tracks.resize(std::min<std::size_t>(g36.tracks.size(), 18));
    all.push_back(noza::build::buildG36Song(g36));
    return all;
}

void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds DIRECTORY\n";
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* target : {"whole_run", "command_tail", "input_checks", "key_decoder"})
        fs::create_directories(root / target);
    const std::string cm6 = noza::build::buildCm6Image(2);
    int n = 0;
    for (const std::string& song : songs()) {
        const std::string length{static_cast<char>(song.size() & 0xFF), static_cast<char>(song.size() >> 8)};
        for (const char flags : {'\x00', '\x01', '\x04', '\x22', '\x5A'}) {
            write(root / "whole_run" / ("seed" + std::to_string(n++)), std::string(1, flags) + '\0' + length + song);
        }
        // Paced for the first LA modules: /W in the extra tail, with /C and without.
        for (const char flags : {'\x00', '\x04'})
            write(root / "whole_run" / ("seed" + std::to_string(n++)), std::string(1, flags) + '\x03' + " /W" + length + song);
        // The same song under each of the other names, converted by a folder run (no extra tail).
        for (int name = 1; name < 8; ++name)
            write(root / "whole_run" / ("seed" + std::to_string(n++)),
                  std::string(1, name % 2 != 0 ? '\x10' : '\x00') + static_cast<char>(name * 32) + length + song);
        write(root / "input_checks" / ("seed" + std::to_string(n++)), std::string(1, '\x10') + song + cm6);
    }
    write(root / "command_tail" / "seed0", "  song.rcp /m -a /V -w");
    write(root / "command_tail" / "seed1", "\x83\x5C\x83\x93\x83\x4F/M /?");
    write(root / "key_decoder" / "seed0", "\x1B[A\x1B[B\x1BOC\x1B[1;5D\r\nq\x1B");
    return 0;
}
