// Whole runs of the program on the names a Linux disk holds that DOS never did: names with "\",
// blanks, switches' marks, characters beyond Shift-JIS, no extension. A name is a file, never a
// command: each file is converted as itself, under its own name, or refused by its real name,
// and nothing else is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

namespace fs = std::filesystem;
using test::runNozaIn;

constexpr int hour = 14;
const std::string soundCm6 = build::buildCm6Image(3);
const std::string evilCm6 = build::buildCm6Image(4);

// A song that names SOUND.CM6; `tag` makes each song's bytes its own.
std::string songTagged(const std::string& tag) {
    build::SongSpec spec;
    spec.title = tag;
    spec.tracks = {build::TrackSpec{tag, build::someNotes(3), {}, true}, build::TrackSpec{"", build::someNotes(1), {}, true}};
    return build::buildSong(spec);
}

// The song converted with SOUND.CM6 under a plain name, in a folder of its own: what a file of
// any name must become.
std::string convertedPlainly(const std::string& song) {
    test::TempDir dir;
    dir.write("plain.rcp", song);
    dir.write("sound.cm6", soundCm6);
    const test::RunResult r = runNozaIn(dir.path(), {"plain.rcp", "/M"}, hour);
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.read("plain.rcp");
}

// The name with the extension of its file part replaced, as the song's old name is made: in
// lower case where the song's extension is (or, without letters in it, the rest of the name).
std::string oldNameOf(const std::string& name) {
    const std::size_t point = name.rfind('.');
    const std::string stem = point == std::string::npos ? name : name.substr(0, point);
    const std::string extension = point == std::string::npos ? "" : name.substr(point);
    const auto has = [](const std::string& s, char from, char to) {
        return std::any_of(s.begin(), s.end(), [=](char c) { return c >= from && c <= to; });
    };
    const bool lettered = has(extension, 'A', 'Z') || has(extension, 'a', 'z');
    const std::string& by = lettered ? extension : stem;
    return stem + (has(by, 'a', 'z') && !has(by, 'A', 'Z') ? ".old" : ".OLD");
}

// Every file under the folder, by its path there, with a digest of its bytes.
std::map<std::string, std::size_t> filesOf(const fs::path& dir) {
    std::map<std::string, std::size_t> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            files[fs::relative(e.path(), dir).string()] = std::hash<std::string>{}(std::string(std::istreambuf_iterator<char>(in), {}));
        }
    return files;
}

// A file of the folder whose name reads as a path, a switch or a second name: the folder run
// converts exactly that file with the CM6 file of the command line, and the victim beside the
// folder, which the name seems to point at, stays as it was.
TEST(DiskNames, AFolderRunConvertsTheFileItMatchedAsItself) {
    struct Case {
        std::string name;    // in SONGS/
        const char* locale;
        const char* pattern;
        std::string shown;  // the DOS name the log shows
    };
    const std::vector<Case> cases = {
        {"..\\VICTIM.RCP", "C", "SONGS/*.RCP", "SONGS\\.._VICTIM.RCP"},
        {"\\tmp\\VICTIM.RCP", "C", "SONGS/*.RCP", "SONGS\\_TMP_VICTIM.RCP"},
        {"..\xC2\xA5VICTIM.RCP", "C.UTF-8", "SONGS/*.RCP", "SONGS\\.._VICTIM.RCP"},  // ¥, which Shift-JIS has as 5Ch
        {"A -C.RCP", "C", "SONGS/*.RCP", "SONGS\\A_-C.RCP"},
        {"A /C.RCP", "C", "SONGS/*.RCP", ""},  // no such name on Linux: a directory "A " with C.RCP, not matched
        {"A EVIL.CM6 .RCP", "C", "SONGS/*.RCP", "SONGS\\A_EVIL.CM6_.RCP"},
        {"X", "C.UTF-8", "SONGS/*", "SONGS\\X."},
        {"-C.RCP", "C", "SONGS/*.RCP", "SONGS\\_C.RCP"},
        {"-", "C", "SONGS/*", "SONGS\\_."},
    };
    const std::string song = songTagged("MATCHED"), victim = songTagged("VICTIM");
    const std::string expected = convertedPlainly(song);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " in " + c.locale);
        test::TempDir dir;
        dir.write("VICTIM.RCP", victim);
        dir.write("SOUND.CM6", soundCm6);
        dir.write("SONGS/EVIL.CM6", evilCm6);
        dir.write("SONGS/" + c.name, song);
        const std::map<std::string, std::size_t> before = filesOf(dir.path());
        const test::RunResult r = runNozaIn(dir.path(), {c.pattern, "SOUND.CM6", "/M"}, hour, {{"LC_ALL", c.locale}});
        std::map<std::string, std::size_t> after = filesOf(dir.path());
        if (c.shown.empty()) {  // nothing to match: nothing touched
            EXPECT_EQ(r.status, 53);
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(r.status, c.pattern == std::string("SONGS/*") ? 201 : 0) << r.err;  // "*" also takes EVIL.CM6
        EXPECT_NE(r.out.find("RENAME_FILE;SONGS\\NOZA.RCP AS " + c.shown + "\n"), std::string::npos) << r.out;
        EXPECT_TRUE(dir.read("SONGS/" + c.name) == expected) << "SONGS/" + c.name;
        EXPECT_TRUE(dir.read("SONGS/" + oldNameOf(c.name)) == song) << "SONGS/" + oldNameOf(c.name);
        if (c.pattern == std::string("SONGS/*")) {
            EXPECT_EQ(r.err, "noza: error 201: not an RCP song: SONGS/EVIL.CM6\n");
        }
        // Nothing else changed, the victim above all.
        after.erase("SONGS/" + c.name);
        after.erase("SONGS/" + oldNameOf(c.name));
        std::map<std::string, std::size_t> untouched = before;
        untouched.erase("SONGS/" + c.name);
        EXPECT_EQ(after, untouched);
    }
}

// Names with blanks and characters beyond Shift-JIS, named alone, matched by a folder run and
// named in another directory, in the C locale and in a UTF-8 one: each converted under its own
// name, its old name beside it.
TEST(DiskNames, EveryNameConvertsUnderItsOwnName) {
    const std::vector<std::string> names = {
        "my song.rcp", "two  blanks.rcp", " lead.rcp", "caf\xC3\xA9.rcp", "\xC3\xBC" "ber.rcp", "stra\xC3\x9F" "e.rcp",
        "\x83\x5C\x83\x93\x83\x4F.rcp",  // ソング in Shift-JIS bytes, no UTF-8
        " ",
    };
    enum class Way { alone, folder, elsewhere };
    const std::string song = songTagged("NAMED");
    const std::string expected = convertedPlainly(song);
    for (const std::string& name : names) {
        for (const char* locale : {"C", "C.UTF-8"}) {
            for (Way way : {Way::alone, Way::folder, Way::elsewhere}) {
                SCOPED_TRACE("[" + name + "] " + locale + " way " + std::to_string(static_cast<int>(way)));
                test::TempDir dir;
                const std::string folder = way == Way::elsewhere ? "other dir/" : "";
                dir.write(folder + name, song);
                dir.write(folder + "sound.cm6", soundCm6);
                const std::vector<std::string> arguments = way == Way::folder ? std::vector<std::string>{"*", "sound.cm6", "/M"}
                                                                              : std::vector<std::string>{folder + name, "/M"};
                const test::RunResult r = runNozaIn(dir.path(), arguments, hour, {{"LC_ALL", locale}});
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_TRUE(dir.read(folder + name) == expected) << folder + name;
                EXPECT_TRUE(dir.read(folder + oldNameOf(name)) == song) << folder + oldNameOf(name);
                EXPECT_EQ(test::entries(dir.path() / folder).size(), 3u);
            }
        }
    }
}

// my song.rcp beside my.rcp: each name converts its own file, once.
TEST(DiskNames, ANameWithABlankIsNoShorterName) {
    test::TempDir dir;
    const std::string mine = songTagged("MY"), spaced = songTagged("SPACED");
    dir.write("my.rcp", mine);
    dir.write("my song.rcp", spaced);
    dir.write("sound.cm6", soundCm6);
    EXPECT_EQ(runNozaIn(dir.path(), {"my song.rcp", "/M"}, hour).status, 0);
    EXPECT_TRUE(dir.read("my.rcp") == mine) << "my.rcp";
    EXPECT_TRUE(dir.read("my song.old") == spaced) << "my song.old";
    EXPECT_EQ(runNozaIn(dir.path(), {"my", "/M"}, hour).status, 0);
    EXPECT_TRUE(dir.read("my.old") == mine) << "my.old";
    EXPECT_EQ(test::entries(dir.path()), (std::set<std::string>{"my song.old", "my song.rcp", "my.old", "my.rcp", "sound.cm6"}));
    // Without the file a name with a blank is still one name, refused as itself.
    const test::RunResult gone = runNozaIn(dir.path(), {"no song", "/M"}, hour);
    EXPECT_EQ(gone.status, 53);
    EXPECT_EQ(gone.err, "noza: error 53: file not found: no song\n");
}

// A folder run accounts for every file it matched: the summary and standard error name each one
// that was not converted, the log by its DOS name and standard error by its real one.
TEST(DiskNames, AFolderRunNamesEveryFileItCouldNotConvert) {
    build::SongSpec slow;
    slow.tempo = 0;
    slow.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}};
    build::SongSpec unnamed = slow;
    unnamed.tempo = 120;
    unnamed.cm6FileName = "";
    test::TempDir dir;
    dir.write("a.rcp", songTagged("A"));
    dir.write("b slow.rcp", build::buildSong(slow));
    dir.write("caf\xC3\xA9.rcp", build::buildSong(unnamed));
    dir.write("sound.cm6", soundCm6);
    const test::RunResult r = runNozaIn(dir.path(), {"*.rcp", "/M"}, hour, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.status, 207);
    // In UTF-8, as the locale asks.
    EXPECT_NE(r.out.find("ノザちゃんがへんかんしたのは 1 きょくだよ。\n"
                         "へんかんできなかったの： B_SLOW.RCP てんぽが０だと、ノザちゃんどうしたらいいのかわかんなぁい。\n"
                         "へんかんできなかったの： CAF_.RCP ＲＣＰファイルにＣＭ６のファイル名がはいってなかったよぉ。\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err,
              "noza: error 207: tempo 0: b slow.rcp\n"
              "noza: error 202: the song names no CM6 file (use /O, /C or a CM6 file's name after the song): "
              "caf\xC3\xA9.rcp\n");
}

}  // namespace
}  // namespace noza
