// Writes the demo's example song and CM6 image into a directory: a short song of four tracks
// (notes, a same-measure repeat in two of them, an empty track, a Shift-JIS title and memos)
// that names its CM6 file SOUND.CM6.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/console.h"
#include "tools/song_builder.h"

int main(int argc, char** argv) {
    using namespace noza;
    if (argc != 2) {
        std::cerr << "usage: make_demo DIRECTORY\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    // A measure of four notes, then a repeat of the first measure (measure 1 at offset 44).
    std::vector<RcpEvent> melody = build::someNotes(4, 0x40);
    melody.push_back(RcpEvent{rcp::eventCode::sameMeasure, 0x01, 0x2C, 0x00});
    build::SongSpec song;
    song.title = platform::utf8ToCp932("ノザちゃんのデモのうた");
    song.tempo = 132;
    song.tracks = {
        {platform::utf8ToCp932("めろでぃ"), melody, {}, true},
        {platform::utf8ToCp932("べぇす"), build::someNotes(2, 0x28), {}, true},
        {"", {}, {}, true},
        {"DRUMS", melody, {}, true},
    };
    std::ofstream(dir / "song.rcp", std::ios::binary) << build::buildSong(song);
    std::ofstream(dir / "sound.cm6", std::ios::binary) << build::buildCm6Image(7);
    return 0;
}
