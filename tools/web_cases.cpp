// Writes the cases on which the web page's module is compared with the terminal program, one
// directory each: song.rcp, the CM6 file it needs (if any), the GSD file it names (if any,
// beside the song) and `switches`, the command tail after the song's name.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/song_builder.h"

namespace {

namespace fs = std::filesystem;
using noza::RcpEvent;
using noza::build::SongSpec;
using noza::build::TrackSpec;

SongSpec song() {
    SongSpec s;
    s.title = "WEB CASE";
    std::vector<RcpEvent> repeat = noza::build::someNotes(4);
    repeat.push_back(RcpEvent{0xFC, 0x01, 0x2C, 0x00});
    s.tracks = {TrackSpec{"ONE", repeat, {}, true}, TrackSpec{"", {}, {}, true}, TrackSpec{"THREE", repeat, {}, true},
                TrackSpec{"FOUR", noza::build::someNotes(2), {}, true}};
    s.trailer = "AFTER";
    return s;
}

void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

void add(const fs::path& root, const std::string& name, const std::string& rcp, const std::string& cm6Name,
         const std::string& cm6, const std::string& switches, const std::string& gsd = {}) {
    const fs::path dir = root / name;
    fs::create_directories(dir);
    write(dir / "song.rcp", rcp);
    if (!cm6Name.empty()) write(dir / cm6Name, cm6);
    if (!gsd.empty()) write(dir / "piano.gsd", gsd);
    write(dir / "switches", switches);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: web_cases DIRECTORY\n";
        return 2;
    }
    const fs::path root = argv[1];
    const std::string cm6 = noza::build::buildCm6Image(4);
    const std::string plain = noza::build::buildSong(song());
    add(root, "default", plain, "sound.cm6", cm6, "");
    add(root, "address-report-slow", plain, "sound.cm6", cm6, "/A /V");
    add(root, "no-bank-no-gs", plain, "sound.cm6", cm6, "/B /G");
    add(root, "cm64-reset", plain, "", "", "/C");
    add(root, "keep-work-file", plain, "sound.cm6", cm6, "/R /A");
    add(root, "cm6-named-like-the-song", plain, "song.cm6", cm6, "/O");
    // A song that names no CM6 file: refused alone, converted when the run names one.
    SongSpec unnamed = song();
    unnamed.cm6FileName = "";
    add(root, "no-stored-cm6-name", noza::build::buildSong(unnamed), "sound.cm6", cm6, "");
    SongSpec timebase = song();
    timebase.timebase = 480;
    add(root, "timebase-480", noza::build::buildSong(timebase), "sound.cm6", cm6, "");
    add(root, "early-modules-timebase-480", noza::build::buildSong(timebase), "sound.cm6", cm6, "/W");
    add(root, "early-modules-reset", plain, "", "", "/W /C");
    add(root, "refused-201-not-an-rcp-song", "RCM-PC98V2.0(C)COME ON MUSIk" + plain.substr(28), "sound.cm6", cm6, "");
    add(root, "refused-203-short-cm6", plain, "sound.cm6", cm6.substr(0, 20000), "");
    // Track 1 too long for the set-up: the empty track 2 carries it; with no empty track, 204.
    SongSpec big = song();
    big.tracks[0].storedSize = 18160;
    add(root, "track-1-too-long-track-2-carries-the-set-up", noza::build::buildSong(big), "sound.cm6", cm6, "/A");
    big.tracks[1] = TrackSpec{"TWO", noza::build::someNotes(1), {}, true};
    add(root, "refused-204-track-1-too-long", noza::build::buildSong(big), "sound.cm6", cm6, "");
    add(root, "refused-205-cut-in-a-track", plain.substr(0, plain.size() - 30), "sound.cm6", cm6, "");
    SongSpec tempo = song();
    tempo.tempo = 0;
    add(root, "refused-207-tempo-0", noza::build::buildSong(tempo), "sound.cm6", cm6, "");
    // A song of the later format, 36 tracks with a same-measure repeat and a footer, and its CM6 file.
    add(root, "g36", noza::build::buildG36Song(noza::build::realShapeG36Song()), "sound.cm6", cm6, "/A");
    // A song that names a GSD file: embedded after the CM6 file when it is beside the song, alone
    // for a song that names no CM6 file, left out (and said) when it is not there; a broken one
    // refused with 214.
    const std::string gsd = noza::build::buildGsdFile(noza::build::GsdContent::distinct);
    SongSpec gs = song();
    gs.gsdFileName = "PIANO.GSD";
    const std::string gsSong = noza::build::buildSong(gs);
    add(root, "gsd-beside-the-song", gsSong, "sound.cm6", cm6, "/A", gsd);
    add(root, "gsd-missing-left-out", gsSong, "sound.cm6", cm6, "");
    gs.cm6FileName = "";
    add(root, "gsd-alone-no-cm6-name", noza::build::buildSong(gs), "", "", "", gsd);
    std::string broken = gsd;
    broken[0x100] = '\x80';
    add(root, "refused-214-broken-gsd", gsSong, "sound.cm6", cm6, "", broken);
    return 0;
}
