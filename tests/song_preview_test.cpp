// What a song is and what its conversion will do, seen before it is converted, for each kind of
// song a user chooses: the preview agrees with the conversion itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory_files.h"
#include "convert/song_preview.h"
#include "frame/run_sequence.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The status a log-mode run on the song with SOUND.CM6 ends with.
int convertedStatus(const std::string& song) {
    test::FakeHost fake;
    fake.files.files["SONG.RCP"] = song;
    fake.files.files["SOUND.CM6"] = build::buildCm6Image();
    Host host = fake.host();
    return runNoza(host, "SONG.RCP SOUND.CM6 /M");
}

TEST(SongPreview, EachKindOfSong) {
    build::SongSpec plain;
    plain.title = "A TUNE";
    plain.tempo = 132;
    plain.timebase = 96;
    plain.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}, build::TrackSpec{"", {}, {}, true}};
    build::SongSpec unnamed = plain;
    unnamed.cm6FileName = "";
    build::SongSpec slow = plain;
    slow.tempo = 0;
    // Track 1 too long for the measure: the empty track 2 takes the set-up; with no empty track, 204.
    build::SongSpec big = plain;
    big.tracks[0].storedSize = 18160;
    build::SongSpec full = big;
    full.tracks[1] = build::TrackSpec{"TWO", build::someNotes(1), {}, true};
    build::G36SongSpec later;
    later.trackCount = 18;
    later.gsFileA = "SOUND.GSD";
    later.tracks = {build::g36Track("ONE", build::someG36Notes(3))};
    const std::string song = build::buildSong(plain);

    struct Case {
        const char* what;
        std::string bytes;
        const SongLayout* layout;
        std::string cm6Name;
        ErrorCode refusal;
        std::uint32_t setupTrack;
    } cases[] = {
        {"RCP 2.0", song, &rcp2Layout, "SOUND.CM6", 0, 1},
        {"RCP 3.0", build::buildG36Song(later), &rcp3Layout, "SOUND.CM6", 0, 1},
        {"no CM6 name", build::buildSong(unnamed), &rcp2Layout, "", 0, 1},
        {"tempo 0", build::buildSong(slow), &rcp2Layout, "SOUND.CM6", errorCode::tempoZero, 1},
        {"track 1 too long", build::buildSong(big), &rcp2Layout, "SOUND.CM6", 0, 2},
        {"no empty track for it", build::buildSong(full), &rcp2Layout, "SOUND.CM6", errorCode::valueTooLarge, 0},
        {"cut short", song.substr(0, song.size() - 10), &rcp2Layout, "SOUND.CM6", errorCode::sourceEndsInsideTrack, 1},
        {"not a song", "RCM-PC98V2.0(C)COME ON MUSIk" + song.substr(28), nullptr, "", errorCode::notAnRcpFile, 0},
        {"0 bytes", "", nullptr, "", errorCode::sourceEndsInsideTrack, 0},
        {"a header cut short", song.substr(0, 300), &rcp2Layout, "", errorCode::sourceEndsInsideTrack, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SongPreview p = previewSong(bytesOf(c.bytes), setupFormats);
        EXPECT_EQ(p.layout, c.layout);
        EXPECT_EQ(p.cm6Name, c.cm6Name);
        EXPECT_EQ(p.refusal, c.refusal);
        EXPECT_EQ(p.setupTrack, c.setupTrack);
        // The conversion itself ends as the preview says (a CM6 file at hand for the song that names none).
        if (c.cm6Name != "" || c.refusal != 0) {
            EXPECT_EQ(convertedStatus(c.bytes), c.refusal == 0 ? 0 : c.refusal);
        }
    }
    const SongPreview p = previewSong(bytesOf(song), setupFormats);
    EXPECT_EQ(p.title.substr(0, 6), "A TUNE");
    EXPECT_EQ(p.tempo, 132u);
    EXPECT_EQ(p.timebase, 96u);
    EXPECT_EQ(p.trackCount, 2u);
    EXPECT_EQ(previewSong(bytesOf(build::buildG36Song(later)), setupFormats).trackCount, 18u);
    // The GSD files a song names: RCP 3.0's first field here; RCP 2.0's one field at 1D6h.
    EXPECT_EQ(previewSong(bytesOf(build::buildG36Song(later)), setupFormats).gsdNames, std::vector<std::string>{"SOUND.GSD"});
    build::SongSpec gs = plain;
    gs.gsdFileName = "GS.GSD";
    EXPECT_EQ(previewSong(bytesOf(build::buildSong(gs)), setupFormats).gsdNames, std::vector<std::string>{"GS.GSD"});
    EXPECT_TRUE(previewSong(bytesOf(song), setupFormats).gsdNames.empty());
    // Bytes there that are no file's name (no point, or a control byte) name none.
    for (const char* other : {"6=DKRY`gnu|", "A.B\x01"}) {
        gs.gsdFileName = other;
        EXPECT_TRUE(previewSong(bytesOf(build::buildSong(gs)), setupFormats).gsdNames.empty()) << other;
    }

    // Converted once, it is known as converted.
    test::FakeHost fake;
    fake.files.files["SONG.RCP"] = song;
    fake.files.files["SOUND.CM6"] = build::buildCm6Image();
    Host host = fake.host();
    ASSERT_EQ(runNoza(host, "SONG.RCP /M"), 0);
    EXPECT_EQ(previewSong(bytesOf(fake.files.files.at("SONG.RCP")), setupFormats).refusal, errorCode::songAlreadyConverted);
}

}  // namespace
}  // namespace noza
