// What a user meets on a first run: a CM6 file named beside the song, the conventions of a
// command-line program (--help, --version, a plain line on standard error), and folder runs
// that say which file was missing.
#include <gtest/gtest.h>

#include <filesystem>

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

constexpr int hour = 16;

// A song that names no CM6 file, as the songs of many sequencers do.
std::string songNamingNoCm6(const std::string& tag) {
    build::SongSpec spec;
    spec.title = tag;
    spec.cm6FileName = "";
    spec.tracks = {build::TrackSpec{tag, build::someNotes(3), {}, true}, build::TrackSpec{"", {}, {}, true}};
    return build::buildSong(spec);
}

// A name after the song that ends in .CM6 is the CM6 file of the run, for one song or a folder;
// it is no second song for the note about names the shell expanded.
TEST(FirstRun, ACm6FileNamedAfterTheSongIsTheOneOfTheRun) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> converted;
    } cases[] = {
        {{"a.rcp", "my-set.cm6", "/M"}, {"a.rcp"}},
        {{"A", "/M", "SETS/MY-SET.CM6"}, {"a.rcp"}},
        {{"a", "my-set", "/M"}, {"a.rcp"}},  // with .CM6 it names a file: the CM6 file, as A is A.RCP
        {{"a", "sets/my-set", "/M"}, {"a.rcp"}},
        {{"*.rcp", "my-set.cm6", "/M"}, {"a.rcp", "b.rcp"}},
        {{"*", "my-set.cm6", "/M", "/A"}, {"a.rcp", "b.rcp"}},  // the CM6 file is no song of the folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        test::TempDir dir;
        const std::string a = songNamingNoCm6("A"), b = songNamingNoCm6("B");
        dir.write("a.rcp", a);
        dir.write("b.rcp", b);
        dir.write("my-set.cm6", build::buildCm6Image(4));
        dir.write("sets/my-set.cm6", build::buildCm6Image(4));
        const test::RunResult r = runNozaIn(dir.path(), c.arguments, hour);
        EXPECT_EQ(r.status, 0) << messageOf(r);
        EXPECT_EQ(r.err, "");
        for (const std::string& song : c.converted) EXPECT_TRUE(convertedFrom(dir.read(song), song == "a.rcp" ? a : b));
        EXPECT_EQ(dir.read("my-set.cm6"), build::buildCm6Image(4));
        EXPECT_FALSE(fs::exists(dir.path() / "my-set.old"));
    }
    // Without it the same song is refused, and her message and the plain line say how to go on.
    test::TempDir dir;
    dir.write("a.rcp", songNamingNoCm6("A"));
    const test::RunResult refused = runNozaIn(dir.path(), {"a.rcp", "/M"}, hour);
    EXPECT_EQ(refused.status, 202);
    EXPECT_EQ(refused.err, "noza: error 202: the song names no CM6 file (use /O, /C or a CM6 file's name after the "
                           "song): a.rcp\n");
}

// Names the shell expanded: the note comes after a song was converted, and its command keeps the
// CM6 file; a run that converted nothing has only its own message.
TEST(FirstRun, TheNoteAboutIgnoredNamesFollowsAConversion) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* err;
    } cases[] = {
        {{"a.rcp", "b.rcp", "my-set", "/M"}, 0,
         "noza: only the first song was converted; the other names were ignored. To convert every song of a folder, "
         "quote the wildcard: noza \"*.RCP\" my-set /M\n"},
        {{"a.rcp", "b.rcp", "/M"}, 202,
         "noza: error 202: the song names no CM6 file (use /O, /C or a CM6 file's name after the song): a.rcp\n"},
        {{"a.rcp", "my-set", "/M"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        test::TempDir dir;
        dir.write("a.rcp", songNamingNoCm6("A"));
        dir.write("b.rcp", songNamingNoCm6("B"));
        dir.write("my-set.cm6", build::buildCm6Image(4));
        const test::RunResult r = runNozaIn(dir.path(), c.arguments, hour);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(dir.read("b.rcp") == songNamingNoCm6("B"));
    }
}

TEST(FirstRun, HelpAndVersionAsTodaysProgramsSpellThem) {
    test::TempDir dir;
    const test::RunResult version = runNozaIn(dir.path(), {"--version"}, hour);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "noza 0.09: puts the whole set-up of a CM-64 sound module (its CM6 file) into an RCP song\n");
    const test::RunResult help = runNozaIn(dir.path(), {"--help"}, hour);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, runNozaIn(dir.path(), {"/?"}, hour).out);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{});
}

// A log that goes to a file or a pipe ends with one plain line on standard error when the run
// fails, so that `noza SONG /M >NOZA.TXT` never fails silently; under /E that line is all.
TEST(FirstRun, AFailureIsToldInOnePlainLine) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* line;
    } cases[] = {
        {{"gone", "/M"}, 53, "noza: error 53: file not found: GONE.RCP\n"},
        {{"song", "/M"}, 53, "noza: error 53: file not found: SOUND.CM6\n"},
        {{"song", "/M", "/E"}, 53, "noza: error 53: file not found: SOUND.CM6\n"},
        {{"song", "/M", "/Y"}, 211, "noza: error 211: unknown switch: /Y\n"},
        // Off a terminal, whatever the switches: her message went to the file too.
        {{"song", "/X"}, 211, "noza: error 211: unknown switch: /X\n"},
        {{"song", "--verbose", "/M"}, 211, "noza: error 211: unknown switch: --VERBOSE\n"},
        {{"gone", "/S"}, 5, "noza: error 5: the screens need a terminal of 80 x 25 or more (/M gives the log)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::TempDir dir;
        build::SongSpec spec;
        spec.tracks = {build::TrackSpec{"", build::someNotes(1), {}, true}};
        dir.write("song.rcp", build::buildSong(spec));
        const test::RunResult r = runNozaIn(dir.path(), c.arguments, hour);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.line);
    }
}

// The summary of a folder run names the file that was missing, which is not always the song.
TEST(FirstRun, AFolderSummaryNamesTheFileThatIsMissing) {
    test::TempDir dir;
    build::SongSpec spec;
    spec.cm6FileName = "LOST.CM6";
    spec.tracks = {build::TrackSpec{"", build::someNotes(1), {}, true}};
    dir.write("a.rcp", build::buildSong(spec));
    const test::RunResult r = runNozaIn(dir.path(), {"*.RCP", "/M"}, hour);
    EXPECT_EQ(r.status, 53);
    EXPECT_NE(r.out.find(sjis("へんかんできなかったの： LOST.CM6 ファイルがみあたらないよぉ")), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "noza: error 53: file not found: LOST.CM6\n");
}

}  // namespace
}  // namespace noza
