// The input checks on real files: how typed names find the song and its CM6 file on the host,
// and what each refusal leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using test::runNozaIn;
using test::sjis;

std::vector<std::string> splitLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    lines.push_back(out.substr(start));  // what follows the last line end (a message)
    return lines;
}

std::string song(const std::string& cm6Name = "SOUND.CM6") {
    build::SongSpec spec;
    spec.cm6FileName = cm6Name;
    spec.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}};
    return build::buildSong(spec);
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(InputChecksEndToEnd, TypedNamesFindTheirFiles) {
    struct Case {
        const char* hostSong;  // where the song lies, from the test directory
        const char* runIn;     // where the program runs
        const char* typed;
        const char* rcpName;   // as logged
        const char* directory;
    } cases[] = {
        {"song.rcp", ".", "SONG", "SONG.RCP", ""},
        {"song.rcp", ".", "song.rcp", "SONG.RCP", ""},
        {"Song.Rcp", ".", "SONG.RCP", "SONG.RCP", ""},
        {"song.r", ".", "SONG.R", "SONG.R", ""},
        {"song.rcp", "sub", "..\\SONG", "..\\SONG.RCP", "..\\"},
        {"dir.x/song.rcp", ".", "dir.x/song", "DIR.X\\SONG.RCP", "DIR.X\\"},
        // A name in another directory is found in any letter case and completed like any other.
        {"sub/song.rcp", ".", "SUB/Song", "SUB\\SONG.RCP", "SUB\\"},
        {"sub/song.rcp", ".", "SUB\\SONG.RCP", "SUB\\SONG.RCP", "SUB\\"},
        {"sub/song.rcp", ".", "sub/song.rcp", "SUB\\SONG.RCP", "SUB\\"},
        // A directory named by the two-byte character 83 5C: its 5Ch does not end the directory.
        {"\x83\x5C/song.rcp", ".", "\x83\x5C\\SONG", "\x83\x5C\\SONG.RCP", "\x83\x5C\\"},
        // Nor does one after a first byte from E0h up: 饅頭 is E9 5C 93 AA.
        {"\xE9\x5C\x93\xAA/song.rcp", ".", "\xE9\x5C\x93\xAA\\SONG", "\xE9\x5C\x93\xAA\\SONG.RCP", "\xE9\x5C\x93\xAA\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        test::TempDir dir;
        std::filesystem::create_directories(dir.path() / "sub");
        std::filesystem::create_directories(dir.path() / "\x83\x5C");
        std::filesystem::create_directories(dir.path() / "\xE9\x5C\x93\xAA");
        dir.write(c.hostSong, song());
        const std::string cm6Place = std::filesystem::path(c.hostSong).parent_path().string();
        dir.write((cm6Place.empty() ? "" : cm6Place + "/") + "sound.cm6", build::buildCm6Image());
        test::RunResult r = runNozaIn(dir.path() / c.runIn, {c.typed, "/M"}, 10);
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<std::string> log = splitLines(r.out);
        EXPECT_TRUE(contains(log, std::string("OPEN_FILE;") + c.rcpName));
        EXPECT_TRUE(contains(log, std::string("FILE_PATH;") + c.directory));
        EXPECT_TRUE(contains(log, std::string("OPEN_FILE;") + c.directory + "SOUND.CM6"));
        EXPECT_TRUE(contains(log, std::string("OPEN_FILE;") + c.directory + "NOZA.RCP"));
        // The converted song took the source's host name exactly; the source became .OLD.
        EXPECT_GT(dir.read(c.hostSong).size(), song().size());
        EXPECT_EQ(std::filesystem::exists(dir.path() / std::filesystem::path(c.hostSong).parent_path() / "NOZA.RCP"), false);
    }
}

TEST(InputChecksEndToEnd, FailuresAndWhatTheyLeave) {
    const std::string good = song();
    const std::string cm6 = build::buildCm6Image();
    struct Case {
        const char* what;
        std::string songBytes, cm6Bytes;
        const char* typed;
        int status;
        std::string lastLine;  // the last log line before the message
        std::string message;
    } cases[] = {
        {"missing song", "", cm6, "GONE", 53, "OPEN_FILE;GONE.RCP", "ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。"},
        {"missing directory", "", cm6, "NODIR\\SONG", 76, "OPEN_FILE;NODIR\\SONG.RCP",
         "ディレクトリがみつかんないよぉ、ノザちゃんにもっと詳しく教えてね。"},
        {"wrong signature", "RCM-PC98V2.0(C)COME ON MUSIX" + good.substr(28), cm6, "SONG", 201,
         sjis("＞ＲＣＰファイルのヘッダチェック処理開始"), "このＲＣＰファイルはノザちゃんわかんないの、ごめんしてね。"},
        {"later format", "COME ON MUSIC RECOMPOSER RCP3.0\x1A" + good.substr(32), cm6, "SONG", 201,
         sjis("＞ＲＣＰファイルのヘッダチェック処理開始"), "このＲＣＰファイルはノザちゃんわかんないの、ごめんしてね。"},
        {"empty CM6 name", song(""), cm6, "SONG", 202, sjis("＞処理終了"),
         "ＲＣＰファイルにＣＭ６のファイル名がはいってなかったよぉ。"},
        {"wrong CM6 signature", good, "COME ON MUSIK" + cm6.substr(13), "SONG", 203,
         sjis("＞ＣＭ６ファイルのヘッダチェック処理開始"), "このＣＭ６ファイルってよくわかんなぁい。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        if (!c.songBytes.empty()) dir.write("song.rcp", c.songBytes);
        dir.write("sound.cm6", c.cm6Bytes);
        test::RunResult r = runNozaIn(dir.path(), {c.typed, "/M"}, 10);
        EXPECT_EQ(r.status, c.status);
        std::vector<std::string> log = splitLines(r.out);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log.back(), sjis(c.message));
        EXPECT_EQ(log[log.size() - 2], c.lastLine);
        if (!c.songBytes.empty()) {
            EXPECT_EQ(dir.read("song.rcp"), c.songBytes);
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "NOZA.RCP"));
    }
}

TEST(InputChecksEndToEnd, ShortSongGivesTheFallbackReport) {
    const std::string good = song();
    for (std::size_t size : {10u, 465u}) {
        test::TempDir dir;
        dir.write("song.rcp", good.substr(0, size));
        dir.write("sound.cm6", build::buildCm6Image());
        test::RunResult r = runNozaIn(dir.path(), {"SONG", "/M"}, 10);
        EXPECT_EQ(r.status, 62);
        EXPECT_NE(r.out.find(sjis("ノザちゃん、お病気になっちゃいました。(RC:0062)")), std::string::npos);
        EXPECT_NE(r.out.find(sjis("＞異常終了しました．．．")), std::string::npos);
        EXPECT_EQ(dir.read("song.rcp"), good.substr(0, size));
    }
}

TEST(InputChecksEndToEnd, ReadOnlyDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    test::TempDir dir;
    dir.write("song.rcp", song());
    dir.write("sound.cm6", build::buildCm6Image());
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    test::RunResult r = runNozaIn(dir.path(), {"SONG", "/M"}, 10);
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(splitLines(r.out).back(), sjis("ファイルが書けないよぉ、プロテクトなんてしちゃやだぁ。"));
}

TEST(InputChecksEndToEnd, SongCalledLikeTheWorkFile) {
    test::TempDir dir;
    dir.write("noza.rcp", song());
    dir.write("sound.cm6", build::buildCm6Image());
    test::RunResult r = runNozaIn(dir.path(), {"NOZA", "/M"}, 10);
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(dir.read("noza.rcp"), song());
}

TEST(InputChecksEndToEnd, WithoutTheReporterTheHostReportsTheRawCode) {
    test::TempDir dir;
    test::RunResult r = runNozaIn(dir.path(), {"GONE", "/M", "/E"}, 10);
    EXPECT_EQ(r.status, 53);
    EXPECT_EQ(r.err, "noza: error 53\n");
    EXPECT_EQ(r.out.find(sjis("ファイルがみあたらないよぉ")), std::string::npos);
}

}  // namespace
}  // namespace noza
