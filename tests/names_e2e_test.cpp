// Whole runs of the program on names that could lead it to the wrong file or out of the song's
// directory: the name as typed is the file converted, and everything the run makes lies beside
// the song.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/expected_log.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

namespace fs = std::filesystem;
using test::convertedFrom;
using test::entries;
using test::messageOf;
using test::runNozaIn;
using test::sjis;

constexpr int hour = 14;
const std::string cm6Format = build::buildCm6Image(3);

// A song that names SOUND.CM6; `tag` makes each song's bytes its own.
std::string songTagged(const std::string& tag) {
    build::SongSpec spec;
    spec.title = tag;
    spec.tracks = {build::TrackSpec{tag, build::someNotes(3), {}, true}, build::TrackSpec{"", build::someNotes(1), {}, true}};
    return build::buildSong(spec);
}


// Each case: the files of a folder, the command line, and which song must come out converted;
// every other file must stay as it was.
TEST(NamesEndToEnd, TheNameTypedIsTheSongConverted) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // songs (by their own tags) in the folder
        std::vector<std::string> arguments;
        const char* converted;  // the song that is converted
        const char* old;        // the name it keeps the original under
    };
    const Case cases[] = {
        {"a name with a hyphen, beside the name before it", {"my.rcp", "my-song.rcp"}, {"my-song.rcp", "/M"},
         "my-song.rcp", "my-song.old"},
        {"a name with a hyphen, completed", {"my.rcp", "my-song.rcp"}, {"MY-SONG", "/M"}, "my-song.rcp", "my-song.old"},
        {"names that differ in letter case: as typed", {"two.rcp", "TWO.RCP"}, {"two.rcp", "/M"}, "two.rcp", "two.old"},
        {"names that differ in letter case: the other", {"two.rcp", "TWO.RCP"}, {"TWO.RCP", "/M"}, "TWO.RCP", "TWO.OLD"},
        {"names that differ in letter case: completed as typed", {"two.rcp", "TWO.RCP"}, {"two", "/M"}, "two.rcp", "two.old"},
        {"a name in another directory, without its extension", {"songs.rcp", "songs/yuno35pr.rcp"},
         {"songs/yuno35pr", "/M"}, "songs/yuno35pr.rcp", "songs/yuno35pr.old"},
        {"a directory in another letter case", {"songs/tune.rcp"}, {"SONGS/TUNE", "/M"}, "songs/tune.rcp",
         "songs/tune.old"},
        {"a point in the directory, none in the name", {"dir.x/song.rcp"}, {"dir.x/song", "/M"}, "dir.x/song.rcp",
         "dir.x/song.old"},
        {"an extension of two letters", {"tune.rc"}, {"tune.rc", "/M"}, "tune.rc", "tune.old"},
        {"an extension of one letter", {"ab.r"}, {"ab.r", "/M"}, "ab.r", "ab.old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        std::map<std::string, std::string> sources;
        for (const std::string& name : c.files) {
            sources[name] = songTagged(name);
            dir.write(name, sources[name]);
            dir.write((fs::path(name).parent_path() / "sound.cm6").string(), cm6Format);
        }
        const test::RunResult r = runNozaIn(dir.path(), c.arguments, hour);
        EXPECT_EQ(r.status, 0) << messageOf(r);
        EXPECT_TRUE(convertedFrom(dir.read(c.converted), sources[c.converted]));
        EXPECT_EQ(dir.read(c.old), sources[c.converted]);
        for (const auto& [name, bytes] : sources) {
            if (name != c.converted) {
                EXPECT_EQ(dir.read(name), bytes) << name;
            }
        }
    }
}

// A switch the program does not know may be half of a name it split: nothing is read or written.
TEST(NamesEndToEnd, UnknownSwitchesAreRefusedBeforeAnythingIsRead) {
    const std::string notKnown = "っていうおぷしょんすいっちは、ノザちゃんしらないよぉ。/Dでしらべてね。";
    struct Case {
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {{{"song", "/M", "/Y"}, "/Y"},        {{"song", "-x", "/M"}, "-X"},
                 {{"my-xyz", "/M"}, "-XYZ"},           {{"song", "/M", "-"}, "-"},
                 {{"*.RCP", "/M", "/Q"}, "/Q"},        {{"song", "--verbose", "/M"}, "--VERBOSE"},
                 {{"song", "/M", "/S/Yes"}, "/YES"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        test::TempDir dir;
        const std::string source = songTagged("SONG");
        dir.write("song.rcp", source);
        dir.write("my.rcp", source);
        dir.write("sound.cm6", cm6Format);
        const test::RunResult r = runNozaIn(dir.path(), c.arguments, hour);
        EXPECT_EQ(r.status, 211);
        EXPECT_EQ(messageOf(r), c.named + sjis(notKnown));
        EXPECT_EQ(r.out.find("OPEN_FILE"), std::string::npos);
        EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"my.rcp", "song.rcp", "sound.cm6"}));
    }
}

// The directory part of a name ends at a "\" of its own, never at the second byte of a
// character: 饅 is E9h 5Ch, and its 5Ch must not put the work file beside a user's file of a
// name that begins with 饅.
TEST(NamesEndToEnd, ASecondByteIsNoSeparator) {
    test::TempDir dir;
    const std::string manju = "\xE9\x5C\x93\xAA";  // 饅頭 in Shift-JIS
    const std::string source = songTagged("MANJU");
    dir.write(manju + ".rcp", source);
    dir.write(manju + ".cm6", cm6Format);
    dir.write("\xE9\x5CNOZA.RCP", "a file of the user's");
    dir.write("\xE9\x5CNOZA.ADR", "another one");
    const test::RunResult r = runNozaIn(dir.path(), {manju, "/M", "/O", "/A"}, hour);
    EXPECT_EQ(r.status, 0) << messageOf(r);
    EXPECT_EQ(dir.read("\xE9\x5CNOZA.RCP"), "a file of the user's");
    EXPECT_EQ(dir.read("\xE9\x5CNOZA.ADR"), "another one");
    EXPECT_TRUE(convertedFrom(dir.read(manju + ".rcp"), source));
    EXPECT_EQ(dir.read(manju + ".old"), source);
    EXPECT_EQ(dir.read("NOZA.ADR"), test::expectedAddressReport());
}

// A folder run takes each file once: by its own spelling where two differ only in letter case,
// and once however many names (links) it has in the folder.
TEST(NamesEndToEnd, AFolderRunConvertsEachFileOnce) {
    test::TempDir dir;
    const std::string a = songTagged("A"), b = songTagged("B");
    dir.write("a.rcp", a);
    dir.write("b.rcp", b);
    dir.write("sound.cm6", cm6Format);
    fs::create_symlink("a.rcp", dir.path() / "link.rcp");
    fs::create_hard_link(dir.path() / "b.rcp", dir.path() / "c.rcp");
    const test::RunResult r = runNozaIn(dir.path(), {"*.rcp", "/M"}, hour);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(sjis("ノザちゃんがへんかんしたのは 2 きょくだよ。")), std::string::npos);
    EXPECT_TRUE(convertedFrom(dir.read("a.rcp"), a));
    EXPECT_TRUE(convertedFrom(dir.read("b.rcp"), b));
    EXPECT_EQ(dir.read("a.old"), a);
    EXPECT_EQ(dir.read("b.old"), b);
    EXPECT_EQ(dir.read("c.rcp"), b);  // the other name of b.rcp: the song as it was
    EXPECT_EQ(entries(dir.path()),
              (std::set<std::string>{"a.old", "a.rcp", "b.old", "b.rcp", "c.rcp", "link.rcp", "sound.cm6"}));

    // Two songs whose names differ only in letter case: the first in byte order is converted as
    // itself; the other is refused, since its old name is taken in any letter case, and stays as
    // it was. Neither is converted twice.
    test::TempDir cases;
    const std::string lower = songTagged("LOWER"), upper = songTagged("UPPER");
    cases.write("two.rcp", lower);
    cases.write("TWO.RCP", upper);
    cases.write("sound.cm6", cm6Format);
    const test::RunResult both = runNozaIn(cases.path(), {"*.rcp", "/M"}, hour);
    EXPECT_EQ(both.status, 58) << both.out.substr(both.out.size() - 300);
    EXPECT_TRUE(convertedFrom(cases.read("TWO.RCP"), upper));
    EXPECT_EQ(cases.read("TWO.OLD"), upper);
    EXPECT_EQ(cases.read("two.rcp"), lower);
    EXPECT_FALSE(fs::exists(cases.path() / "NOZA.RCP"));

    // README's example: another folder, in any letter case.
    test::TempDir other;
    other.write("songs/x.rcp", a);
    other.write("songs/sound.cm6", cm6Format);
    for (const char* pattern : {"SONGS/*.RCP", "songs/*.rcp"}) {
        SCOPED_TRACE(pattern);
        other.write("songs/x.rcp", a);
        fs::remove(other.path() / "songs" / "x.old");
        const test::RunResult r2 = runNozaIn(other.path(), {pattern, "/M", "/A"}, hour);
        EXPECT_EQ(r2.status, 0) << r2.out;
        EXPECT_TRUE(convertedFrom(other.read("songs/x.rcp"), a));
        EXPECT_EQ(other.read("songs/NOZA.ADR"), test::expectedAddressReport());
    }
}

}  // namespace
}  // namespace noza

namespace noza {
namespace {

// A run started without standard output or error: the files it opens must not take their
// numbers, or the log would land in the converted song. A lost standard output is told on
// standard error, as when it cannot be written.
TEST(StandardHandles, ClosedOnesAreNoPlaceForTheRunsFiles) {
    struct Case {
        const char* redirections;
        const char* result;  // the converted song
        int status;
        bool toldOfLostOutput;
    } cases[] = {
        {">&- 2>err", "song.rcp", 5, true},
        {">&- 2>err", "NOZA.RCP", 5, true},
        {">out 2>&-", "song.rcp", 0, false},
        {"<&- >out 2>err", "song.rcp", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.redirections) + " " + c.result);
        test::TempDir dir;
        const std::string source = songTagged("HANDLES");
        dir.write("song.rcp", source);
        dir.write("sound.cm6", cm6Format);
        const std::string keep = std::string(c.result) == "NOZA.RCP" ? " /R" : "";
        const std::string command = "cd '" + dir.path().string() + "' && LC_ALL=C '" + NOZA_BINARY + "' song /M" + keep +
                                    " " + c.redirections;
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), c.status);
        const std::string converted = dir.read(c.result);
        EXPECT_TRUE(convertedFrom(converted, source));
        EXPECT_EQ(converted.find("OPEN_FILE"), std::string::npos);
        EXPECT_EQ(converted.find("noza:"), std::string::npos);
        if (c.toldOfLostOutput) {
            EXPECT_NE(dir.read("err").find("standard output could not be written"), std::string::npos);
        }
    }
}

// ---- names the disk holds that DOS never did: "\", blanks, switches' marks, characters beyond
// Shift-JIS, no extension. A name is a file, never a command: each file is converted as itself,
// under its own name, or refused by its real name, and nothing else is touched.

// The song converted with SOUND.CM6 under a plain name, in a folder of its own: what a file of
// any name must become.
std::string convertedPlainly(const std::string& song) {
    test::TempDir dir;
    dir.write("plain.rcp", song);
    dir.write("sound.cm6", cm6Format);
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
TEST(NamesEndToEnd, AFolderRunConvertsTheFileItMatchedAsItself) {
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
        dir.write("SOUND.CM6", cm6Format);
        dir.write("SONGS/EVIL.CM6", build::buildCm6Image(4));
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
TEST(NamesEndToEnd, EveryNameConvertsUnderItsOwnName) {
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
                dir.write(folder + "sound.cm6", cm6Format);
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
TEST(NamesEndToEnd, ANameWithABlankIsNoShorterName) {
    test::TempDir dir;
    const std::string mine = songTagged("MY"), spaced = songTagged("SPACED");
    dir.write("my.rcp", mine);
    dir.write("my song.rcp", spaced);
    dir.write("sound.cm6", cm6Format);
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
TEST(NamesEndToEnd, AFolderRunNamesEveryFileItCouldNotConvert) {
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
    dir.write("sound.cm6", cm6Format);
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
