// The terminal screen and keyboard on real terminals: a private tmux server runs the probe
// program (or noza itself) in an 80 x 25 window with a UTF-8 locale.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/error.h"
#include "frame/texts.h"
#include "platform/console.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"
#include "tools/song_builder.h"

namespace noza::test {
namespace {

using namespace std::chrono_literals;

std::string probe(const std::string& arguments) { return shellQuote(NOZA_TERMINAL_PROBE) + " " + arguments; }

std::string utf8(std::string_view shiftJis) { return platform::cp932ToUtf8(shiftJis); }

// The title line up to its first quotation mark, a character terminals may give one column
// or two.
std::string titleStart() {
    const std::string title(text::titleLine);
    return utf8(title.substr(0, title.find("\x81\x67")));
}

class TerminalScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    }

    // The command has ended; the terminal must be as it was before: normal screen, cursor
    // shown, the keyboard's mode unchanged.
    static void expectRestored(const TmuxSession& session, int status) {
        const std::string end = "EXIT:" + std::to_string(status);
        ASSERT_TRUE(session.waitForText(end)) << session.capture();
        const std::string screen = session.capture();
        EXPECT_NE(screen.find("TTY-SAME"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("PROBE SCREEN"), std::string::npos) << "still on the alternate screen:\n" << screen;
        EXPECT_EQ(session.paneValue("#{alternate_on}"), "0");
        EXPECT_EQ(session.paneValue("#{cursor_flag}"), "1");
    }

    static pid_t waitForPid(const std::filesystem::path& file) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t pid = 0;
            if (std::ifstream(file) >> pid) return pid;
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }
};

TEST_F(TerminalScreenTest, ShowsTheScreenAndAKeyEndsTheWait) {
    TmuxSession session(TmuxSession::withEndReport(probe("wait")));
    ASSERT_TRUE(session.waitForText("PROBE SCREEN")) << session.capture();
    const std::string screen = session.capture();
    EXPECT_NE(screen.find(titleStart()), std::string::npos) << screen;
    // The control bytes of the picture are shown, not obeyed: the screen was not cleared.
    EXPECT_NE(screen.find("\xE2\x90\x87\xE2\x90\x9B[2J\xE2\x90\x9B]0;x\xE2\x90\x87"), std::string::npos) << screen;
    EXPECT_NE(screen.find("REVERSE"), std::string::npos);
    EXPECT_EQ(session.paneValue("#{alternate_on}"), "1");
    EXPECT_EQ(session.paneValue("#{cursor_flag}"), "0");

    session.sendKeys({"Enter"});
    expectRestored(session, 0);
    EXPECT_NE(session.capture().find("KEY 13"), std::string::npos) << session.capture();
}

TEST_F(TerminalScreenTest, KeysArriveOneByOneAndDecoded) {
    TmuxSession session(TmuxSession::withEndReport(probe("keys 8")));
    ASSERT_TRUE(session.waitForText("PROBE SCREEN")) << session.capture();
    // A key arrives without Return: the keyboard is raw.
    session.sendText("a");
    ASSERT_TRUE(session.waitForText("KEYS 97")) << session.capture();
    session.sendKeys({"Up", "Down", "Left", "Right"});
    ASSERT_TRUE(session.waitForText("KEYS 97 s72 s80 s75 s77")) << session.capture();
    session.sendKeys({"F1"});
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("s77 s0 13")) << session.capture();
    // Escape last and alone, so that nothing after it makes it an Alt key.
    session.sendKeys({"Escape"});
    expectRestored(session, 0);
    EXPECT_NE(session.capture().find("KEYS 97 s72 s80 s75 s77 s0 13 27"), std::string::npos) << session.capture();
}

TEST_F(TerminalScreenTest, SignalsThatEndTheProgramRestoreTheTerminalFirst) {
    struct Case {
        const char* name;
        int signal;
        bool fromKeyboard;  // Ctrl-C typed into the terminal rather than sent by kill
    };
    for (const Case& c : {Case{"Ctrl-C", SIGINT, true}, Case{"SIGTERM", SIGTERM, false},
                          Case{"SIGHUP", SIGHUP, false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::filesystem::path pidFile = dir.path() / "probe.pid";
        TmuxSession session(TmuxSession::withEndReport(probe("wait " + shellQuote(pidFile.string()))));
        const pid_t pid = waitForPid(pidFile);
        ASSERT_NE(pid, 0) << session.capture();
        ASSERT_TRUE(session.waitForText("PROBE SCREEN")) << session.capture();
        if (c.fromKeyboard)
            session.sendKeys({"C-c"});
        else
            kill(pid, c.signal);
        // Ended by the signal itself, as the shell sees it.
        expectRestored(session, 128 + c.signal);
    }
}

TEST_F(TerminalScreenTest, ExitWhileTheScreenIsShownRestoresTheTerminal) {
    TmuxSession session(TmuxSession::withEndReport(probe("exit")));
    ASSERT_TRUE(session.waitForText("PROBE SCREEN")) << session.capture();
    session.sendKeys({"Enter"});
    expectRestored(session, 3);
}

TEST_F(TerminalScreenTest, ATerminalSmallerThan80By25OrWithoutEscapeSequencesHasNoDisplay) {
    struct Case {
        const char* environment;
        int columns, rows;
    };
    for (const Case& c : {Case{"", 79, 25}, Case{"", 80, 24}, Case{"TERM=dumb ", 80, 25}}) {
        SCOPED_TRACE(c.environment + std::to_string(c.columns) + " x " + std::to_string(c.rows));
        TmuxSession session(TmuxSession::withEndReport(c.environment + probe("wait")), c.columns, c.rows);
        expectRestored(session, errorCode::screensUnavailable);
        EXPECT_NE(session.capture().find("NO DISPLAY"), std::string::npos) << session.capture();
    }
}

// Her message says in plain words what the screens need and that /M gives the log, and so
// does a plain line on standard error; the status stays that of an illegal function call.
TEST_F(TerminalScreenTest, ScreenModeWithoutAFullTerminalSendsTheUserToLogMode) {
    // noza itself: in a window of 80 x 24 (the size most terminal windows open with), one too
    // narrow, and with standard output going to a file.
    TempDir dir;
    const std::string noza = shellQuote(NOZA_BINARY);
    const std::string message = utf8(sjis("ノザちゃんのがめんには８０×２５の大きさがいるの。/Mをつけてくれたら、ログでおしえてあげるね。"));
    const std::string plainLine = "noza: error 5: the screens need a terminal of 80 x 25 or more (/M gives the log)";
    for (const auto& [columns, rows] : {std::pair{80, 24}, std::pair{79, 25}}) {
        TmuxSession session(
            TmuxSession::withEndReport("cd " + shellQuote(dir.path().string()) + " && " + noza + " SONG"), columns, rows);
        expectRestored(session, errorCode::illegalFunctionCall);
        const std::string screen = session.capture();
        EXPECT_NE(screen.find(message), std::string::npos) << screen;
        EXPECT_NE(screen.find(plainLine), std::string::npos) << screen;
        EXPECT_EQ(screen.find(utf8(text::illnessLine)), std::string::npos) << screen;
    }
    {
        const std::string out = (dir.path() / "out.txt").string();
        TmuxSession session(TmuxSession::withEndReport(noza + " SONG >" + shellQuote(out)));
        expectRestored(session, errorCode::illegalFunctionCall);
        EXPECT_NE(dir.read("out.txt").find(message), std::string::npos) << dir.read("out.txt");
    }
}

// Messages end without a line end; on a terminal one follows as the program exits, so that
// what the shell prints next starts a line of its own.
TEST_F(TerminalScreenTest, WhatFollowsTheProgramStartsOnALineOfItsOwn) {
    TempDir dir;
    TmuxSession session(TmuxSession::withEndReport("cd " + shellQuote(dir.path().string()) + " && " +
                                                   shellQuote(NOZA_BINARY) + " GONE /M"));
    ASSERT_TRUE(session.waitForText("EXIT:53")) << session.capture();
    const std::string screen = session.capture();
    const std::string message = utf8(sjis("ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。"));
    EXPECT_NE(screen.find(message + "\nTTY-SAME\n"), std::string::npos) << screen;
}

// A song that tries to drive the terminal through its title and memo: in the log and on the
// progress screen alike, the control bytes reach the terminal only as visible symbols, so the
// screen is not cleared and the window keeps its title.
TEST_F(TerminalScreenTest, EscapeSequencesFromASongAreShownNotObeyed) {
    TempDir dir;
    build::SongSpec song;
    song.title = "\x1B]2;PWNED\x07\x1B[2JTITLE";
    song.tracks = {build::TrackSpec{"\x1B[31mMEMO", build::someNotes(2), {}, true}};
    dir.write("song.rcp", build::buildSong(song));
    dir.write("sound.cm6", build::buildCm6Image());
    for (const std::string arguments : {"song /M /R /C", "song /S /R /C"}) {
        SCOPED_TRACE(arguments);
        // Tall enough to hold the whole log.
        TmuxSession session(TmuxSession::withEndReport("cd " + shellQuote(dir.path().string()) + " && " +
                                                       shellQuote(NOZA_BINARY) + " " + arguments),
                            80, 150);
        const bool screenMode = arguments.find("/S") != std::string::npos;
        if (screenMode) {
            ASSERT_TRUE(session.waitForText("なにかぼたんをおしてね。")) << session.capture();
        } else {
            ASSERT_TRUE(session.waitForText("EXIT:0")) << session.capture();
        }
        const std::string screen = session.capture();
        EXPECT_NE(screen.find("\u241B]2;PWNED\u2407\u241B[2JTITLE"), std::string::npos) << screen;
        EXPECT_NE(session.paneValue("#{pane_title}"), "PWNED");
        if (screenMode) {
            EXPECT_NE(screen.find("\u241B[31mMEMO"), std::string::npos) << screen;
            session.sendKeys({"x"});
            ASSERT_TRUE(session.waitForText("EXIT:0")) << session.capture();
        } else {
            // The banner before the log is still there: nothing cleared the screen. (Not her
            // greeting, which changes with the hour of the run.)
            EXPECT_NE(screen.find(utf8(sjis("ＲＣＰファイルにＣＭ６ファイルを組み込むプログラム"))), std::string::npos)
                << screen;
        }
    }
}

TEST(ScreenModeWithoutTerminal, EndsAtOnceWithCode5AndAskesForLogMode) {
    // Standard input /dev/null and standard output a pipe, as in CI.
    TempDir dir;
    const RunResult run = runNozaIn(dir.path(), {"SONG"}, 10);
    EXPECT_EQ(run.status, errorCode::illegalFunctionCall);
    EXPECT_TRUE(run.out.ends_with(sjis("ノザちゃんのがめんには８０×２５の大きさがいるの。/Mをつけてくれたら、ログでおしえてあげるね。")))
        << run.out;
    EXPECT_EQ(run.out.find(text::illnessLine), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "noza: error 5: the screens need a terminal of 80 x 25 or more (/M gives the log)\n");
}

}  // namespace
}  // namespace noza::test
