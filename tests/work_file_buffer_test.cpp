// A song converts to the same bytes whatever the WorkFile's buffer: a track's events are copied
// into the buffer a stretch at a time and its same-measure repeats moved there, a stretch ends
// before a repeat that the buffer's end would cut, and a file without a buffer takes the same
// bytes piece by piece (the conversion tests check those bytes against the format).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory_files.h"
#include "frame/memory_host.h"
#include "frame/run_sequence.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

struct Result {
    int status = 0;
    std::map<std::string, std::string, DosNameLess> files;
    std::string log;
};

Result convert(const std::string& song, std::size_t buffer, const std::string& tail) {
    MemoryFileServices files;
    files.outputBuffer = buffer;
    files.files["SONG.RCP"] = song;
    files.files["SOUND.CM6"] = build::buildCm6Image();
    CapturedConsole console;
    FixedClock clock(12);
    LogOnlyDisplay display;
    Host host{console, clock, display, files};
    Result r;
    r.status = runNoza(host, tail);
    r.files = files.files;
    r.log = console.output;
    return r;
}

// RCP 2.0 tracks with a repeat now and then, two in a row, one as the first and one as the last
// event; an RCP 3.0 song with a repeat among six-byte events.
std::vector<std::string> songs() {
    std::vector<std::string> all;
    build::SongSpec rcp2;
    const RcpEvent note{0x3C, 24, 20, 100}, repeat{rcp::eventCode::sameMeasure, 0x01, 0x2C, 0x00};
    for (int t = 0; t < 6; ++t) {
        std::vector<RcpEvent> events{repeat};
        for (int i = 0; i < 40 + 7 * t; ++i) events.push_back(i % (3 + t) == 0 ? repeat : note);
        events.push_back(repeat);
        events.push_back(repeat);
        rcp2.tracks.push_back(build::TrackSpec{"T", events, {}, true});
    }
    all.push_back(build::buildSong(rcp2));
    all.push_back(build::buildG36Song(build::realShapeG36Song()));
    return all;
}

TEST(WorkFileBuffer, ASongConvertsToTheSameBytesWhateverTheBuffer) {
    for (const std::string& song : songs()) {
        for (const std::string tail : {"SONG /M", "SONG /M /C", "SONG /M /A /V"}) {
            const Result unbuffered = convert(song, 0, tail);
            ASSERT_EQ(unbuffered.status, 0) << tail;
            for (const std::size_t buffer : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 13u, 64u, 1000u, 65536u}) {
                const Result buffered = convert(song, buffer, tail);
                EXPECT_EQ(buffered.status, 0) << tail << ", buffer " << buffer;
                EXPECT_EQ(buffered.files, unbuffered.files) << tail << ", buffer " << buffer;
                EXPECT_EQ(buffered.log, unbuffered.log) << tail << ", buffer " << buffer;
            }
        }
    }
}

// A repeat that cannot be moved any more ends the copy where it stands: refused (204) with
// the song as it was, whatever the buffer.
TEST(WorkFileBuffer, ARepeatThatCannotMoveIsRefusedWhateverTheBuffer) {
    build::SongSpec spec;
    std::vector<RcpEvent> events(30, RcpEvent{0x3C, 24, 20, 100});
    events.push_back(RcpEvent{0xFC, 0xFF, 0x13, 0x00});  // measure 1023 at offset 10h: no measure after the last
    spec.tracks.push_back(build::TrackSpec{"T", events, {}, true});
    const std::string song = build::buildSong(spec);
    const Result unbuffered = convert(song, 0, "SONG /M");
    ASSERT_EQ(unbuffered.status, errorCode::valueTooLarge);
    for (const std::size_t buffer : {1u, 5u, 64u, 65536u}) {
        const Result buffered = convert(song, buffer, "SONG /M");
        EXPECT_EQ(buffered.status, errorCode::valueTooLarge) << buffer;
        EXPECT_EQ(buffered.files, unbuffered.files) << buffer;
        EXPECT_EQ(buffered.files.at("SONG.RCP"), song) << buffer;
        EXPECT_EQ(buffered.log, unbuffered.log) << buffer;
    }
}

}  // namespace
}  // namespace noza
