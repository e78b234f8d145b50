// The built program run in a temporary directory, its standard output compared byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "frame/texts.h"
#include "platform/console.h"
#include "platform/system.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using test::runNozaIn;
using test::sjis;

// Joined to the expected text without sjis(), so the constant already has to hold the very bytes a
// run prints outside a UTF-8 locale.
const std::string notice(text::noticeLine);

// Keeps expected pages readable as UTF-8 here while the comparison is made on Shift-JIS bytes.
// Each entry gets its own line end, so an empty string stands for a blank line.
std::string page(const std::vector<std::string>& utf8Lines) {
    std::string s;
    for (const std::string& l : utf8Lines) s += sjis(l) + "\n";
    return s;
}

// The last line is put together by hand because page() would convert the notice a second time;
// only the text around it goes through sjis().
std::string frameLines() {
    return page({"　　『ＲＣＰファイルにＣＭ６ファイルを組み込むプログラム“ノザ”(のざ)",
                 "　　　NOZA.EXE  Version 0.09  1994.12.24-1995.02.06-"}) +
           sjis("　　　") + notice + sjis(" 』") + "\n";
}

// The frame's text without the indents and the closing bracket, as the runs that get no file name
// print it.
std::string banner() {
    return page({"ＲＣＰファイルにＣＭ６ファイルを組み込むプログラム“ノザ”(のざ)",
                 "NOZA.EXE  Version 0.09  1994.12.24-1995.02.06-"}) +
           notice + "\n";
}

// 14:00 to 17:59 is the afternoon window.
const std::string afternoon = page({"こんにちわぁ、お兄ちゃん。", "きょうもノザちゃんといっぱい遊んでね。"});

// The lines mix full-width and ASCII spaces, and the comparison is byte for byte, so evening out
// the indents here would break the tests. Log mode differs in two lines alone, /A and /E, each at
// its own place in the list.
std::string optionsPage(bool logMode) {
    std::string s = "\n" + frameLines() +
                    page({"", "　ノザちゃんのおぷしょんすいっちのせつめいだよっ。", "", "　　    /? 使い方を簡単に説明しちゃうよ。"});
    if (logMode) s += page({"　　    /A アドレスのぐあいをNOZA.ADRに入れちゃうからね。"});
    s += page({"　　    /B ＧＳのバンクの指定をね、１２７に設定しないようにするよ。",
               "　　　　/C ＣＭ６ファイルがないときにね、りせっとを入れちゃうの。"});
    if (logMode) s += page({"　　    /E ノザちゃんにさいみんじゅつをかけてね、おかしいところを調べるの。"});
    s += page({"　　    /D おぷしょんすいっちの種類を説明しちゃうよ。",
               "　　　　/G ノザちゃんがね、ＧＳ音源の音を消さないようにするよ。",
               "　　　　/L えきしょうのがめんでも見やすくしちゃうんだからぁ。",
               "　　    /M なにをしてるのかがめんをかえて詳しく教えてあげるね。",
               "　　　　/N ＲＣＰにＧＳＤファイルの名前があっても、入れないでおくね。",
               "　　　　/O ＣＭ６ファイルが指定されてなくても、おんなじ名前でさがしちゃうよ。",
               "　　    /R 遊んだあとにＯＬＤファイルにしないでぇ、NOZA.RCPにするの。",
               "        /S おぷしょんすいっちを画面でせっていしちゃわないよっ。",
               "　　　　/V 演奏をね、少しだけ遅くはじめちゃうの、Ｖ３０用ねっ。",
               "　　　　/W はじめのころのＭＴ－３２にもね、ひとつずつゆっくりおくってあげるの。", "",
               "　　    --help    使い方を簡単に説明しちゃうよ。", "　　    --version ノザちゃんのばぁじょんをおしえちゃうよ。"});
    return s;
}

// Three spellings of one switch, with a slash or a hyphen and in either letter case, have to give
// the same bytes.
TEST(FrameEndToEnd, HelpPage) {
    test::TempDir dir;
    for (const char* help : {"/?", "/h", "-H"}) {
        test::RunResult r = runNozaIn(dir.path(), {help}, 15);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, afternoon + "\n\n" + frameLines() +
                             page({"",
                                   "　ノザちゃんがＲＣＰファイルにＣＭ６ファイルのないようをを入れちゃうんだよ。",
                                   "　便利なんだからぁ、いっぱいノザちゃんを可愛がってね。",
                                   "",
                                   "　つかいかたはね、A:\\>NOZA ファイル名 [/オプション]みたいにするのぉ。",
                                   "",
                                   "　　ファイル名 : ＲＣＰのファイルを入れてね。",
                                   "　　オプション : オプションスイッチはいつも使わなくて大丈夫だよ。",
                                   "　　ＣＭ６ファイル名 : ＲＣＰのあとに書いてくれたら、そのＣＭ６ファイルを入れちゃうよ。",
                                   "",
                                   "　　    /? 使い方を簡単に説明しちゃうよ。",
                                   "　　    /D おぷしょんすいっちの種類を説明しちゃうよ。",
                                   "　　　　/L えきしょうのがめんでも見やすくしちゃうんだからぁ。",
                                   "        /S おぷしょんすいっちを画面でせっていしちゃわないよっ。",
                                   "",
                                   "　ＶＸより前のぱそこんとかぁ、ＦＭしりーずでＧＤＳがないときは/Mをつけてね。"}))
            << help;
        EXPECT_EQ(r.err, "");
    }
}

TEST(FrameEndToEnd, OptionsPage) {
    test::TempDir dir;
    struct Case {
        std::vector<std::string> arguments;
        // Whether /M is among the switches, before or after /D, and the page therefore lists /A
        // and /E.
        bool logMode;
    } cases[] = {{{"/D"}, false}, {{"/D", "/M"}, true}, {{"MY-DATA.RCP"}, false}, {{"-m", "-d"}, true}};
    // MY-DATA.RCP expects the same page as /D: the directory is empty, so no file has that name,
    // and the "-D" inside the word counts as the switch.
    for (const Case& c : cases) {
        test::RunResult r = runNozaIn(dir.path(), c.arguments, 15);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, afternoon + optionsPage(c.logMode)) << c.arguments[0];
    }
}

// Both runs end with status 200 and the same message, which has no line end after it. They differ
// in the blank lines around the banner: one before and one after it without /M, none with /M.
TEST(FrameEndToEnd, NoFileName) {
    test::TempDir dir;
    const std::string message = sjis("ちゃんとファイルを教えてくれないと、ノザちゃん泣いちゃうよぉ。");
    test::RunResult empty = runNozaIn(dir.path(), {}, 15);
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.out, afternoon + "\n" + banner() + "\n" + message);
    test::RunResult optionsOnly = runNozaIn(dir.path(), {"/M"}, 15);
    EXPECT_EQ(optionsOnly.status, 200);
    EXPECT_EQ(optionsOnly.out, afternoon + banner() + message);
}

// Hours 4 and 5 stand on either side of a change of greeting, while 0 shares the greeting of 4, so
// the window of the small hours starts at midnight or earlier.
TEST(FrameEndToEnd, GreetingFollowsTheClock) {
    test::TempDir dir;
    struct Case {
        int hour;
        const char* firstLine;
    } cases[] = {{4, "おはよぉお兄ちゃん、いまの時間は眠いねぇ。"}, {5, "おはよぉお兄ちゃん、とっても早起きなんだねっ。"},
                 {23, "こんばんわぁお兄ちゃん。"}, {0, "おはよぉお兄ちゃん、いまの時間は眠いねぇ。"}};
    for (const Case& c : cases) {
        test::RunResult r = runNozaIn(dir.path(), {"/?"}, c.hour);
        // The length is counted in Shift-JIS bytes, as the output is, plus one for the line end,
        // so a longer first line cannot pass. The greeting for hour 23 has 12 characters of two
        // bytes each, so 25 bytes are compared.
        EXPECT_EQ(r.out.substr(0, sjis(c.firstLine).size() + 1), sjis(c.firstLine) + "\n") << c.hour;
    }
}

// The expected text is compared as it stands in this source, without sjis(): LC_ALL alone turns
// the output from Shift-JIS into UTF-8.
TEST(FrameEndToEnd, UtfEightLocaleGetsUtfEight) {
    test::TempDir dir;
    test::RunResult r = runNozaIn(dir.path(), {"/?"}, 15, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.out.substr(0, std::string("こんにちわぁ、お兄ちゃん。\n").size()), "こんにちわぁ、お兄ちゃん。\n");
}

// The directory holds no song, yet the status is 5 and not 53 (file not found): the want of a
// terminal is reported ahead of the missing file. The hint about /M comes twice, in Japanese on
// standard output and in English on standard error.
TEST(FrameEndToEnd, ScreenModeWithoutTerminalAsksForLogMode) {
    test::TempDir dir;
    test::RunResult r = runNozaIn(dir.path(), {"SONG"}, 15);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out.find(sjis("お病気")), std::string::npos);
    EXPECT_NE(r.out.find(sjis("/Mをつけてくれたら、ログでおしえてあげるね。")), std::string::npos);
    EXPECT_NE(r.err.find("/M gives the log"), std::string::npos);
}

// Standard output on a full disk: the log or a message is lost, so the run cannot end as a
// success; a plain line on standard error says what failed and what became of the song.
TEST(FrameEndToEnd, ALostStandardOutputIsNoSuccess) {
    struct Case {
        const char* arguments;
        // 61 stands for the lost output only where the run itself went well; a run that failed by
        // itself keeps its own number, as 53 does for the missing song.
        int status;
        const char* songLine;  // after the failure itself
    } cases[] = {
        {"/?", 61, ""},
        {"GONE /M", 53, "; the run ended with error 53 and the song was not changed"},
        {"SONG /M", 61, "; the song was converted all the same"},
        {"SONG /M /R", 61, "; the converted song is NOZA.RCP and the song was not changed"},
    };
    build::SongSpec spec;
    spec.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}};
    const std::string song = build::buildSong(spec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::TempDir dir;
        dir.write("song.rcp", song);
        dir.write("sound.cm6", build::buildCm6Image());
        // The shell is needed here to send standard output to /dev/full, where every write fails
        // for want of space. LC_ALL=C keeps the system's reason in English, as the expected line
        // quotes it.
        const std::string command = "cd " + test::shellQuote(dir.path().string()) + " && LC_ALL=C " +
                                    test::shellQuote(NOZA_BINARY) + " " + c.arguments + " >/dev/full 2>err.txt";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code. A program ended by a signal gives
        // -1, which matches no expected status.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status);
        EXPECT_EQ(dir.read("err.txt"),
                  std::string("noza: standard output could not be written (No space left on device)") + c.songLine + "\n");
        // Of the four runs only the plain conversion touches the song: song.old appears and
        // song.rcp changes. With /R the result stays in NOZA.RCP, and the other two convert
        // nothing.
        const bool renamed = std::string(c.arguments) == "SONG /M";
        EXPECT_EQ(std::filesystem::exists(dir.path() / "song.old"), renamed);
        EXPECT_EQ(dir.read("song.rcp") == song, !renamed);
    }
}

// `noza *.rcp /M` unquoted: the shell hands over several names; the first song is converted as
// always, standard output is what a run on that song alone prints, and a note on standard error
// says how to quote the wildcard.
TEST(CommandLine, NamesExpandedByTheShellGetANote) {
    build::SongSpec spec;
    spec.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}};
    // Two directories with the same content, because the first run renames a.rcp to a.old and
    // would change what the second one finds.
    test::TempDir alone, expanded;
    for (const test::TempDir* dir : {&alone, &expanded}) {
        dir->write("a.rcp", build::buildSong(spec));
        dir->write("b.rcp", build::buildSong(spec));
        dir->write("sound.cm6", build::buildCm6Image());
    }
    const test::RunResult one = runNozaIn(alone.path(), {"a.rcp", "/M"}, 15);
    const test::RunResult several = runNozaIn(expanded.path(), {"a.rcp", "b.rcp", "/M"}, 15);
    EXPECT_EQ(several.status, 0);
    // Equal output shows that the note goes to standard error only. Both runs use hour 15, so the
    // greeting cannot differ.
    EXPECT_EQ(several.out, one.out);
    EXPECT_EQ(one.err, "");
    EXPECT_NE(several.err.find("quote the wildcard"), std::string::npos) << several.err;
    EXPECT_EQ(expanded.read("b.rcp"), build::buildSong(spec));  // the second song untouched
    EXPECT_TRUE(std::filesystem::exists(expanded.path() / "a.old"));
}

// A word with "/" is a name when it names a file or stands in a directory (in any letter case),
// so that a name in another directory is completed like any other; other "/" start switches.
TEST(CommandLine, WordsInADirectoryTakeTheirDosForm) {
    test::TempDir dir;
    dir.write("songs/tune.rcp", "x");
    // Gives the word s/M a file where a directory would be needed, so its slash has to stay as it
    // is.
    dir.write("s", "a file, no directory");
    const std::string path = (dir.path() / "songs/tune.rcp").string();
    std::string dos = path;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    // Both look up relative words in the temporary directory; they differ in whether names are
    // taken as UTF-8.
    platform::HostFileServices files(false, dir.path().string());
    platform::HostFileServices utf8Files(true, dir.path().string());
    struct Case {
        std::vector<std::string> arguments;
        // The words joined by single spaces, with names in Shift-JIS and "/" turned into "\" where
        // it separates directories.
        std::string tail;
        bool utf8 = false;
    };
    // SONGS/TUNE is converted although no file has exactly that name, since its directory exists
    // in another letter case; nothing/here has no such directory and keeps its slash. In Shift-JIS
    // the second byte of both 饅 and ソ is 5Ch, the code of "\", and must come through as part of
    // the character.
    const Case cases[] = {
        {{path, "/M", "-s"}, dos + " /M -s"},
        {{"SONGS/TUNE", "/M"}, "SONGS\\TUNE /M"},
        {{"songs/*.RCP", "/M", "/A"}, "songs\\*.RCP /M /A"},
        {{"songs/饅頭", "/M"}, "songs\\" + sjis("饅頭") + " /M", true},
        {{"nothing/here", "/M"}, "nothing/here /M"},
        {{"s/M"}, "s/M"},
        {{"/M", "/S/M"}, "/M /S/M"},
        {{"ソング.rcp"}, sjis("ソング.rcp"), true},
    };
    // The services have to agree with the encoding of the arguments, or a name beyond ASCII would
    // be looked up in the wrong bytes.
    for (const Case& c : cases)
        EXPECT_EQ(platform::commandTail(c.arguments, c.utf8, c.utf8 ? utf8Files : files), c.tail) << c.arguments[0];
}

// The first flag asks for UTF-8, the second says that the output is a terminal. Off a terminal the
// bytes pass unchanged, so a log keeps the title exactly. On one, the escape byte 1Bh becomes the
// visible symbol U+241B and 7Fh becomes U+2421, or "?" without UTF-8; "[2J" is then left as plain
// text and cannot clear the screen.
TEST(Console, ControlBytesOnATerminalAreShownVisibly) {
    const std::string title = "A\x1B[2JB\x7F";
    EXPECT_EQ(platform::StandardOutput(stdout, false, false).encode(title), title);
    EXPECT_EQ(platform::StandardOutput(stdout, true, true).encode(title), "A\xE2\x90\x9B[2JB\xE2\x90\xA1");
    EXPECT_EQ(platform::StandardOutput(stdout, false, true).encode(title), "A?[2JB?");
    // Shift-JIS to UTF-8, with a stray half character replaced.
    EXPECT_EQ(platform::StandardOutput(stdout, true, false).encode(sjis("ノザ") + "\x83"), "ノザ\xEF\xBF\xBD");
}

}  // namespace
}  // namespace noza
