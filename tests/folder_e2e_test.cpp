// A folder of songs in one run: `noza "*.RCP" /M` converts every matching song in name order,
// each exactly as a run on that song alone would, and ends with ノザちゃん's summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "frame/run_sequence.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

namespace fs = std::filesystem;
using test::runNozaIn;
using test::sjis;

std::map<std::string, std::string> filesOf(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

TEST(FolderOfSongs, EverySongAsIfNamedAloneThenASummary) {
    build::SongSpec spec;
    spec.tracks = {build::TrackSpec{"ONE", build::someNotes(3), {}, true}, build::TrackSpec{"", {}, {}, true}};
    const std::string song = build::buildSong(spec);
    build::SongSpec slow = spec;
    slow.tempo = 0;
    build::SongSpec converted = spec;
    converted.cm6FileName = "";  // a converted song names no CM6 file
    // In name order: a.rcp, B.RCP (upper case), c.rcp (tempo 0), d.rcp (converted already).
    const std::map<std::string, std::string> folder = {
        {"a.rcp", song}, {"B.RCP", song}, {"c.rcp", build::buildSong(slow)}, {"d.rcp", build::buildSong(converted)},
        {"sound.cm6", build::buildCm6Image()}, {"noza.adr", "a report left by an earlier run"}};
    auto fill = [&](const test::TempDir& dir) {
        for (const auto& [name, bytes] : folder) dir.write(name, bytes);
    };

    // Each song alone, in a folder of its own.
    std::string expectedOut;
    std::map<std::string, std::string> expectedFiles = folder;
    for (const char* name : {"a.rcp", "B.RCP", "c.rcp", "d.rcp"}) {
        test::TempDir dir;
        fill(dir);
        const test::RunResult alone = runNozaIn(dir.path(), {name, "/M"}, 15);
        expectedOut += alone.out + (alone.status != 0 ? "\n" : "");
        for (const auto& [file, bytes] : filesOf(dir.path()))
            if (folder.count(file) == 0 || folder.at(file) != bytes) expectedFiles[file] = bytes;
    }
    expectedOut += "\n" + sjis("いっぱい遊んでくれてありがと、お兄ちゃん。") + "\n" +
                   sjis("ノザちゃんがへんかんしたのは 2 きょくだよ。") + "\n" +
                   sjis("へんかんできなかったの： C.RCP てんぽが０だと、ノザちゃんどうしたらいいのかわかんなぁい。") + "\n" +
                   sjis("へんかんできなかったの： D.RCP ＲＣＰファイルにＣＭ６のファイル名がはいってなかったよぉ。") + "\n";

    test::TempDir dir;
    fill(dir);
    const test::RunResult all = runNozaIn(dir.path(), {"*.RCP", "/M"}, 15);
    EXPECT_EQ(all.status, 207);  // the first song that was not converted
    EXPECT_EQ(all.out, expectedOut);
    EXPECT_EQ(filesOf(dir.path()), expectedFiles);
    EXPECT_EQ(dir.read("noza.adr"), "a report left by an earlier run");
}

// /R leaves each result as NOZA.RCP, so a folder run would replace one song's result by the
// next one's: it converts nothing and says so for every song.
TEST(FolderOfSongs, KeepingTheWorkFileIsForOneSongAtATime) {
    build::SongSpec spec;
    spec.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}};
    test::TempDir dir;
    dir.write("a.rcp", build::buildSong(spec));
    dir.write("b.rcp", build::buildSong(spec));
    dir.write("sound.cm6", build::buildCm6Image());
    const test::RunResult r = runNozaIn(dir.path(), {"*.RCP", "/M", "/R"}, 15);
    EXPECT_EQ(r.status, 210);
    const std::string message = sjis("NOZA.RCPのままにするのは、ひとつずつにしてね、お兄ちゃん。");
    EXPECT_NE(r.out.find(sjis("へんかんできなかったの： A.RCP ") + message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(sjis("へんかんできなかったの： B.RCP ") + message), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "NOZA.RCP"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.old"));
}

TEST(FolderOfSongs, AWildcardThatMatchesNothingIsAFileNotFound) {
    test::TempDir dir;
    const test::RunResult r = runNozaIn(dir.path(), {"*.RCP", "/M"}, 15);
    EXPECT_EQ(r.status, 53);
    EXPECT_EQ(r.out.substr(r.out.rfind('\n') + 1), sjis("ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。"));
}

}  // namespace
}  // namespace noza

namespace noza {
namespace {

// On the full screens the option screen comes once, at the start, and what was chosen there
// holds for every song; each song has its progress screen and its key prompt.
TEST(FolderOfSongs, TheOptionScreenOnceThenEverySongOnItsProgressScreen) {
    build::SongSpec spec;
    spec.tracks = {build::TrackSpec{"ONE", build::someNotes(3), {}, true}};
    const std::string song = build::buildSong(spec);
    test::FakeHost fake;
    fake.files.files["A.RCP"] = song;
    fake.files.files["B.RCP"] = song;
    fake.files.files["SOUND.CM6"] = build::buildCm6Image();
    // Down to the GS volume item, flip it (no GS set-up: /G), Return; then a key at each prompt.
    fake.keyboard.waiting = {Key{true, keyCode::cursorDown}, Key{true, keyCode::cursorDown},
                             Key{true, keyCode::cursorRight}, Key{false, keyCode::returnKey}};
    fake.keyboard.pressedLater = {Key{false, ' '}, Key{false, ' '}};
    Host host = fake.host();
    EXPECT_EQ(runNoza(host, "*.RCP"), 0);
    EXPECT_EQ(fake.keyboard.waits, 2);
    EXPECT_TRUE(fake.keyboard.pressedLater.empty());
    for (const char* name : {"A.RCP", "B.RCP"}) {
        const std::string& converted = fake.files.files.at(name);
        EXPECT_EQ(converted.size(), song.size() + 47292) << name;  // the measure without the GS set-up
        EXPECT_EQ(converted.find("  --- NOZA ---  "), std::string::npos) << name;
    }
    EXPECT_EQ(fake.files.files.at("A.OLD"), song);
    EXPECT_EQ(fake.files.files.at("B.OLD"), song);
}

}  // namespace
}  // namespace noza
