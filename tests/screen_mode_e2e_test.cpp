// The whole program in screen mode on a real terminal: the option screen, the progress screen
// of a finished conversion, the key prompt and the goodbye line, in a private tmux server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"
#include "tools/song_builder.h"

namespace noza::test {
namespace {

class ScreenModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from here at once, so without tmux no files are written and the test
        // body does not run.
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        build::SongSpec song;
        song.title = "SCREEN TEST SONG";
        // The middle track has no notes, which is what brings up the line about a track without
        // data on the progress screen.
        song.tracks = {build::TrackSpec{"melody", build::someNotes(3), {}, true},
                       build::TrackSpec{"", {}, {}, true}, build::TrackSpec{"bass", build::someNotes(2), {}, true}};
        source = build::buildSong(song);
        dir.write("song.rcp", source);
        dir.write("sound.cm6", build::buildCm6Image());
    }
    // The arguments go in unquoted so that the shell splits "song /s" into two words; bare names
    // resolve in the temporary directory because of the cd.
    std::string command(const std::string& arguments) const {
        return TmuxSession::withEndReport("cd " + shellQuote(dir.path().string()) + " && " + shellQuote(NOZA_BINARY) +
                                          " " + arguments);
    }
    // A failed ASSERT here leaves only this helper, so the caller's file checks still run after
    // it.
    static void expectEndedOnTheNormalScreen(const TmuxSession& session, int status) {
        ASSERT_TRUE(session.waitForText("EXIT:" + std::to_string(status))) << session.capture();
        const std::string screen = session.capture();
        EXPECT_NE(screen.find("またノザちゃんを可愛がってね、ばいば～い☆"), std::string::npos) << screen;
        EXPECT_NE(screen.find("TTY-SAME"), std::string::npos) << screen;
        EXPECT_EQ(session.paneValue("#{alternate_on}"), "0");
    }

    // The environment of a disk that takes 2 s for each flush (and has no second names).
    static std::string slowDisk() {
        const char* asan = std::getenv("ASAN_OPTIONS");
        return "LD_PRELOAD=" + shellQuote(NOZA_NO_SECOND_NAMES) + " NOZA_PROBE_SLOW_SYNC=2000 ASAN_OPTIONS=" +
               shellQuote(std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    }

    TempDir dir;
    std::string source;
};

TEST_F(ScreenModeTest, ProgressScreenOfAFinishedConversion) {
    TmuxSession session(command("song /s"));
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitForText("なにかぼたんをおしてね。")) << session.capture();
    const std::string screen = session.capture();
    // One capture has to hold all these texts together; EXPECT in the loop reports each missing
    // one instead of stopping at the first.
    for (const char* shown : {"たいとる SCREEN TEST SONG", "ＲＣＰ SONG.RCPだね。", "ＣＭ６ SOUND.CM6だよ。",
                              "ＴＭＰ NOZA.RCPだからね。", "とらっく", "01", "0040h", "B950h", "melody",
                              "このとらっくにはでぇたぁがないよぉ…", "bass", "おわったよぉ",
                              "ＲＣＰファイルの名前はね、SONG.RCPからSONG.OLDにしちゃうよ。",
                              "作業用ファイルの名前をね、NOZA.RCPからSONG.RCPにしちゃうからね。"})
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
    // This has to be read before the key is sent, while the program still waits on the alternate
    // screen.
    EXPECT_EQ(session.paneValue("#{alternate_on}"), "1");
    session.sendKeys({"x"});
    expectEndedOnTheNormalScreen(session, 0);
    EXPECT_EQ(dir.read("song.old"), source);
}

// On a slow disk (every flush 2 s) the progress screen is on the terminal while the disk is
// written: every track and the rename lines before the run waits for the disk.
TEST_F(ScreenModeTest, TheProgressScreenShowsWhileTheDiskIsWritten) {
    TmuxSession session(TmuxSession::withEndReport("cd " + shellQuote(dir.path().string()) + " && " + slowDisk() + " " +
                                                   shellQuote(NOZA_BINARY) + " song /s"));
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitForText("作業用ファイルの名前をね、NOZA.RCPからSONG.RCPにしちゃうからね。", std::chrono::milliseconds(1500)))
        << session.capture();
    const std::string screen = session.capture();
    for (const char* shown : {"melody", "bass", "おわったよぉ", "B950h"})
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
    EXPECT_EQ(screen.find("なにかぼたんをおしてね。"), std::string::npos) << "the disk is still being written";
    ASSERT_TRUE(session.waitForText("なにかぼたんをおしてね。")) << session.capture();
    session.sendKeys({"x"});
    expectEndedOnTheNormalScreen(session, 0);
    EXPECT_EQ(dir.read("song.old"), source);
}

// Ctrl-C while the disk is written: the terminal as it was, status 130, and a line that says
// where the song is.
TEST_F(ScreenModeTest, CtrlCWhileTheDiskIsWrittenSaysWhereTheSongIs) {
    TmuxSession session(TmuxSession::withEndReport("cd " + shellQuote(dir.path().string()) + " && " +
                                                   slowDisk() + " " + shellQuote(NOZA_BINARY) + " song /s"));
    ASSERT_TRUE(session.waitForText("作業用ファイルの名前をね、NOZA.RCPからSONG.RCPにしちゃうからね。")) << session.capture();
    session.sendKeys({"C-c"});
    ASSERT_TRUE(session.waitForText("EXIT:130")) << session.capture();
    const std::string screen = session.capture();
    EXPECT_NE(screen.find("noza: interrupted; song.rcp was not changed, and what the run had begun to write was removed"),
              std::string::npos) << screen;
    EXPECT_NE(screen.find("TTY-SAME"), std::string::npos) << screen;
    EXPECT_EQ(session.paneValue("#{alternate_on}"), "0");
    EXPECT_EQ(dir.read("song.rcp"), source);
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"song.rcp", "sound.cm6"}));
}

TEST_F(ScreenModeTest, OptionScreenKeysKeepTheWorkFile) {
    TmuxSession session(command("song"));
    ASSERT_TRUE(session.waitForText("おしえおわったらね")) << session.capture();
    // Down five times reaches item 6, "できたＲＣＰファイル"; right flips it to NOZA.RCP.
    session.sendKeys({"Down", "Down", "Down", "Down", "Down"});
    // The text shows that the Down keys have been handled before Right is sent.
    ASSERT_TRUE(session.waitForText("それだとだめなときは")) << session.capture();
    session.sendKeys({"Right"});
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("ＲＣＰのファイル名はかえなかったよぉ、NOZA.RCPになっちゃってるからね。"))
        << session.capture();
    ASSERT_TRUE(session.waitForText("なにかぼたんをおしてね。"));
    session.sendKeys({"Enter"});
    expectEndedOnTheNormalScreen(session, 0);
    // With the work file kept under its own name, the song stays byte for byte as written and no
    // song.old appears.
    EXPECT_EQ(dir.read("song.rcp"), source);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "NOZA.RCP"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "song.old"));
}

TEST_F(ScreenModeTest, FailingRunShowsItsMessageThenThePrompt) {
    TmuxSession session(command("gone /s"));
    ASSERT_TRUE(session.waitForText("なにかぼたんをおしてね。")) << session.capture();
    const std::string screen = session.capture();
    EXPECT_NE(screen.find("ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。"), std::string::npos) << screen;
    EXPECT_NE(screen.find("ＲＣＰ GONE.RCPだね。"), std::string::npos) << screen;
    session.sendKeys({"Enter"});
    expectEndedOnTheNormalScreen(session, 53);
    // Her message and its code stay once the full screens are gone.
    EXPECT_NE(session.capture().find("ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。 (RC:0053)"),
              std::string::npos)
        << session.capture();
}

// Ctrl-C at the last prompt leaves as any key does: after a conversion that is a success.
TEST_F(ScreenModeTest, CtrlCAtTheLastPromptIsAWayOut) {
    TmuxSession session(command("song /s"));
    ASSERT_TRUE(session.waitForText("なにかぼたんをおしてね。")) << session.capture();
    session.sendKeys({"C-c"});
    // Status 0 tells a key read by the program from a death by SIGINT, which a shell would report
    // as 130.
    expectEndedOnTheNormalScreen(session, 0);
    EXPECT_EQ(dir.read("song.old"), source);
}

}  // namespace
}  // namespace noza::test
