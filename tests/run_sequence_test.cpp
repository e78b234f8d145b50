/*
 * Runs the program through runNoza and its error path through reportError, against a fake clock,
 * keyboard, screen, console and file store, and compares the exit status, the exact output and the
 * files left behind. A FakeHost supplies these parts, and the test reads them back after the call.
 * What the full screens show is captured while the program waits for a key, because it is cleared
 * before the goodbye line. Japanese literals pass through sjis() first, so a full-width character
 * counts as two bytes and two columns in the expected rows.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "frame/error_reporter.h"
#include "frame/greeting.h"
#include "frame/run_sequence.h"
#include "frame/texts.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using test::FakeHost;
using test::lines;
using test::sjis;

std::string banner() {
    return lines({std::string(text::titleLine), std::string(text::versionLine), std::string(text::noticeLine)});
}

// The table spells the greetings out rather than taking them from the program, so it is the check
// the other tests lean on. The windows hold 5+3+4+2+4+2+3+1 = 24 hours. As their first lines all
// differ, an hour listed twice would fail one comparison, so a count of 24 means that each hour
// from 0 to 23 was tried.
TEST(Greeting, EveryHourHasItsWindow) {
    struct Window {
        int first, last;
        const char* firstLine;
        const char* opening;
    } windows[] = {
        {0, 4, "おはよぉお兄ちゃん、いまの時間は眠いねぇ。", "だけどきょうも"},
        {5, 7, "おはよぉお兄ちゃん、とっても早起きなんだねっ。", "きょうも"},
        {8, 11, "おっはよぉお兄ちゃん、よく眠れたぁ？", "きょうも"},
        {12, 13, "お兄ちゃんこんにちわぁ、お昼ごはんの時間だよぉ。", "だけど、きょうも"},
        {14, 17, "こんにちわぁ、お兄ちゃん。", "きょうも"},
        {18, 19, "こんばんわぁお兄ちゃん、ゆうごはんはもう食べたぁ？", "ごはん食べたあとも"},
        {20, 22, "お兄ちゃんこんばんわぁ。", "よるも"},
        {23, 23, "こんばんわぁお兄ちゃん。", "あしたも"},
    };
    int hoursSeen = 0;
    for (const Window& w : windows) {
        for (int hour = w.first; hour <= w.last; ++hour, ++hoursSeen) {
            Greeting g = greetingFor(hour);
            EXPECT_EQ(g.firstLine, sjis(w.firstLine)) << hour;
            EXPECT_EQ(g.secondLine(), sjis(std::string(w.opening) + "ノザちゃんといっぱい遊んでね。")) << hour;
        }
    }
    EXPECT_EQ(hoursSeen, 24);
}

// Takes the greeting from greetingFor itself, so a change of wording breaks only the Greeting test
// and not every test that expects a greeting before other output.
std::string greetingLines(int hour) {
    Greeting g = greetingFor(hour);
    return lines({std::string(g.firstLine), g.secondLine()});
}

// A tail of blanks counts as empty. This path sets an empty line before and after the banner,
// which the run with options but no file name does not have, so the two expected outputs can't be
// shared.
TEST(RunSequence, EmptyTailForcesLogModeAndRaises200) {
    for (const char* tail : {"", "    "}) {
        FakeHost fake(4);
        Host host = fake.host();
        EXPECT_EQ(runNoza(host, tail), 200);
        EXPECT_EQ(fake.console.output, greetingLines(4) + "\n" + banner() + "\n" +
                                           sjis("ちゃんとファイルを教えてくれないと、ノザちゃん泣いちゃうよぉ。"));
        EXPECT_FALSE(fake.screen.displayModeSet());
    }
}

TEST(RunSequence, OptionsWithoutFileNameRaise200AfterTheBanner) {
    FakeHost fake(12);
    Host host = fake.host();
    EXPECT_EQ(runNoza(host, "/M"), 200);
    EXPECT_EQ(fake.console.output,
              greetingLines(12) + banner() + sjis("ちゃんとファイルを教えてくれないと、ノザちゃん泣いちゃうよぉ。"));
}

TEST(RunSequence, HelpPageEndsTheRunWithoutPrompt) {
    FakeHost fake(23);
    // This key lies ready before the run. If the help page ended with a key prompt, the key would
    // be taken and the count below would drop to 0.
    fake.keyboard.waiting.push_back(Key{false, 'x'});
    Host host = fake.host();
    EXPECT_EQ(runNoza(host, "/?"), 0);
    std::string page;
    for (std::string_view l : text::helpPage) page += std::string(l) + "\n";
    EXPECT_EQ(fake.console.output, greetingLines(23) + page);
    EXPECT_EQ(fake.keyboard.waiting.size(), 1u);  // no closing sequence ran
}

TEST(RunSequence, OptionsPageListsAAndEOnlyInLogMode) {
    auto pageFor = [](const char* tail) {
        FakeHost fake;
        Host host = fake.host();
        EXPECT_EQ(runNoza(host, tail), 0);
        // The greeting is cut off by length, so the default hour of FakeHost must give a greeting
        // as long as that of hour 10. If that default changes, change the 10 with it.
        return fake.console.output.substr(greetingLines(10).size());
    };
    const std::string a = sjis("　　    /A アドレスのぐあいをNOZA.ADRに入れちゃうからね。") + "\n";
    const std::string e = sjis("　　    /E ノザちゃんにさいみんじゅつをかけてね、おかしいところを調べるの。") + "\n";
    std::string plain = pageFor("/D");
    std::string logged = pageFor("/D /M");
    EXPECT_EQ(plain.find(a), std::string::npos);
    EXPECT_EQ(plain.find(e), std::string::npos);
    EXPECT_NE(logged.find(a), std::string::npos);
    EXPECT_NE(logged.find(e), std::string::npos);
    // With both lines found, equal sizes mean that log mode adds these two lines and no other
    // text.
    EXPECT_EQ(logged.size(), plain.size() + a.size() + e.size());
    // One empty line before the frame, where the help page has two.
    EXPECT_EQ(plain.substr(0, 1 + text::titleLine.size() + 7), "\n" + sjis("　　『") + std::string(text::titleLine) + "\n");
}

// On the full screens a song whose track 1 is too long for the set-up ends like any other: the
// track that carries the set-up has its row, and the rename lines leave nothing of the line
// that told of it.
TEST(RunSequence, TheProgressScreenOfASongWhoseEmptyTrackCarriesTheSetUp) {
    build::SongSpec song;
    song.tracks = {build::TrackSpec{"LONG", build::someNotes(2), 18160, true},
                   build::TrackSpec{"TWO", build::someNotes(1), {}, true}, build::TrackSpec{"SPARE", {}, {}, true}};
    FakeHost fake(15);
    fake.files.files["SONG.RCP"] = build::buildSong(song);
    fake.files.files["SOUND.CM6"] = build::buildCm6Image();
    fake.keyboard.pressedLater = {Key{false, ' '}};
    std::string trackRow, messageLines;
    // The rows are copied inside the wait, the last moment at which the finished progress screen
    // is still there.
    fake.keyboard.onWait = [&] {
        trackRow = fake.screen.text(15, 3, 76);
        messageLines = fake.screen.text(23, 3, 76) + "|" + fake.screen.text(24, 3, 76);
    };
    Host host = fake.host();
    EXPECT_EQ(runNoza(host, "SONG /S"), 0);
    // The row fills all 76 columns read from column 3: 31 bytes up to the end of SPARE, 31 spaces,
    // 2 more, and 12 for the six full-width characters. The space after \xA8 also ends the hex
    // escape; without it the digits of B934 would be read as part of it.
    EXPECT_EQ(trackRow, "   03     0030h \x81\xA8 B934h  SPARE" + std::string(31, ' ') + "  " + sjis("おわったよぉ"));
    const std::string first = sjis("ＲＣＰファイルの名前はね、SONG.RCPからSONG.OLDにしちゃうよ。");
    const std::string second = sjis("作業用ファイルの名前をね、NOZA.RCPからSONG.RCPにしちゃうからね。");
    EXPECT_EQ(messageLines, first + std::string(76 - first.size(), ' ') + "|" + second +
                                std::string(76 - second.size(), ' '));
}

// The exception comes out of the clock and carries no error code of the program. It must not leave
// runNoza, but end as status 5 with the fallback report.
TEST(ErrorReporter, AnyOtherFaultOfTheRunIsReportedToo) {
    struct BrokenClock final : Clock {
        int hour() override { throw std::runtime_error("no clock"); }
    } clock;
    FakeHost fake;
    Host host{fake.console, clock, fake.display, fake.files};
    EXPECT_EQ(runNoza(host, "SONG /M"), 5);
    EXPECT_NE(fake.console.output.find("(RC:0005)"), std::string::npos);
}

// Code 62 has no message of its own, so the full dump is printed. The distinct values show which
// cell a field lands in: greetingHour at 02h, loopCounter at 03h, switchSCount at 04h,
// insertedBytes at 0Eh, measureUnits at 0Fh and trackCount at 10h. A true flag prints as -1, as
// logMode does at 09h. Moving a field in the dump means moving its number here.
TEST(ErrorReporter, FallbackReportLayout) {
    FakeHost fake;
    Host host = fake.host();
    RunContext run(host);
    run.options.logMode = true;
    run.options.addressReport = true;
    run.diagnostics.greetingHour = 22;
    run.diagnostics.loopCounter = 1234567;  // too wide for six characters
    run.diagnostics.switchSCount = 8;
    run.diagnostics.insertedBytes = 47376;
    run.diagnostics.measureUnits = 100;
    run.diagnostics.trackCount = 18;
    EXPECT_EQ(reportError(run, 62), 62);
    EXPECT_EQ(fake.console.output,
              banner() + lines({
                             "",
                             sjis("ノザちゃん、お病気になっちゃいました。(RC:0062)"),
                             "addr --0h-- --1h-- --2h-- --3h-- --4h-- --5h-- --6h-- --7h--",
                             "0000     -1      0     22 %1234567      8      0      0      0",
                             "0008      0     -1      0      0      0      0  47376    100",
                             "0010     18      0      0      0      0      0      0      0",
                             "0018      0      0      0      0      0      0      0      0",
                             "",
                             sjis("＞異常終了しました．．．"),
                             sjis("　A:\\>NOZA ファイル名 /M >NOZA.TXT　みたいにして、NOZA.TXTの内容を教えてね。"),
                         }));
}

// A field is one space and six right-aligned characters, the sign included. A number that needs
// more is printed whole behind a % sign and widens its row: -99999 has six characters and fits,
// -999999 has seven and doesn't.
TEST(ErrorReporter, DumpFieldWidths) {
    EXPECT_EQ(dumpField(0), "      0");
    EXPECT_EQ(dumpField(-1), "     -1");
    EXPECT_EQ(dumpField(999999), " 999999");
    EXPECT_EQ(dumpField(-99999), " -99999");
    EXPECT_EQ(dumpField(-999999), " %-999999");
    EXPECT_EQ(dumpField(1000000), " %1000000");
}

// In log mode there is no banner, no code and no line end after the message; the screen path adds
// " (RC:0053)" and a line end.
TEST(ErrorReporter, KnownCodeInLogModePrintsItsMessageOnly) {
    FakeHost fake;
    Host host = fake.host();
    RunContext run(host);
    run.options.logMode = true;
    EXPECT_EQ(reportError(run, 53), 53);
    EXPECT_EQ(fake.console.output, sjis("ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。"));
}

TEST(ErrorReporter, EveryTableCodeHasAMessageAndOthersHaveNone) {
    for (int code : {52, 53, 54, 58, 61, 64, 68, 70, 71, 76, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214})
        EXPECT_TRUE(messageFor(static_cast<ErrorCode>(code)).has_value()) << code;
    // These codes lead to the fallback report, as 5 and 62 do in the tests here. 199 and 215 are
    // the neighbours of the unbroken run from 200 to 214.
    for (int code : {0, 5, 7, 55, 62, 74, 199, 215, 255})
        EXPECT_FALSE(messageFor(static_cast<ErrorCode>(code)).has_value()) << code;
}

// A known error in screen mode: row 24 holds the message in yellow (blinking with /L), the
// prompt waits for a key pressed after the run, and the goodbye line follows the clearing.
TEST(ErrorReporter, KnownCodeOnScreen) {
    for (bool lcd : {false, true}) {
        SCOPED_TRACE(lcd);
        FakeHost fake;
        // Both keys were pressed before the prompt, and neither may answer it. One is a plain key
        // and the other an extended one, so both kinds have to be discarded.
        fake.keyboard.waiting = {Key{false, 'a'}, Key{true, keyCode::cursorUp}};
        fake.keyboard.pressedLater = {Key{false, ' '}};

        // Watch the screen at the moment the program waits for the key.
        struct Watch final : Keyboard {
            ScreenModel* screen = nullptr;
            test::ScriptedKeyboard* keys = nullptr;
            std::string row24, prompt;
            int messageColour = -1, promptColour = -1;
            std::optional<Key> pollKey() override { return keys->pollKey(); }
            Key waitKey() override {
                // Read before the key is handed over, since the program clears the screen as soon
                // as it has its answer.
                row24 = screen->text(24, 1, 80);
                prompt = screen->text(2, 33, 46);
                messageColour = screen->cell(24, 3).colour;
                promptColour = screen->cell(2, 33).colour;
                return keys->waitKey();
            }
        } watch;
        // The screen needs its keyboard when it is built, and the watch needs the screen, so the
        // watch is built first with null pointers. Both must be set before anything asks for a
        // key.
        ScreenModel screen(watch);
        watch.screen = &screen;
        watch.keys = &fake.keyboard;
        ScreenDisplay display(screen);
        Host watched{fake.console, fake.clock, display, fake.files};
        RunContext watchedRun(watched);
        watchedRun.options.lcdColours = lcd;
        display.openProgress(watchedRun.options);
        // reportError is called without runNoza here, so the test opens the progress screen and
        // sets this flag itself.
        watchedRun.screenShown = true;
        screen.locate(24, 3);
        // Fills columns 3 to 78, so that the check of row 24 shows how far the message line wipes
        // what stood there.
        screen.print(std::string(76, 'x'));

        EXPECT_EQ(reportError(watchedRun, 53), 53);
        const std::string message = sjis("ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。");
        // The message is padded to 75 columns, one fewer than the 76 filled, so the x in column 78
        // stays: 2 + 75 + 1 + 2 = 80.
        EXPECT_EQ(watch.row24, "  " + message + std::string(75 - message.size(), ' ') + "x" + "  ");
        // With /L both colours are higher by 16, the blinking form: 6 becomes 22 here, and 2
        // becomes 18 for the prompt.
        EXPECT_EQ(watch.messageColour, lcd ? 22 : 6);
        EXPECT_EQ(watch.prompt, sjis("なにかぼたんをおしてね。") + std::string(22, ' '));
        EXPECT_EQ(watch.promptColour, lcd ? 18 : 2);
        EXPECT_EQ(fake.keyboard.waits, 1);
        EXPECT_TRUE(fake.keyboard.pressedLater.empty());  // answered by the new key
        EXPECT_EQ(screen.text(24, 1, 80), std::string(80, ' '));  // cleared before goodbye
        EXPECT_TRUE(screen.displayLeft());
        // The message and its code stay on the normal screen once the full screens are gone.
        EXPECT_EQ(fake.console.output, message + " (RC:0053)\n" + sjis("またノザちゃんを可愛がってね、ばいば～い☆") + "\n");
    }
}

TEST(ErrorReporter, FallbackOnScreenClearsAndLeavesTheDisplay) {
    FakeHost fake;
    Host host = fake.host();
    RunContext run(host);
    run.screenShown = true;
    // A colour other than 7 and a character at the top left give the clearing and the colour reset
    // something to undo.
    fake.screen.setTextColour(6);
    fake.screen.print("x");
    EXPECT_EQ(reportError(run, 5), 5);
    EXPECT_EQ(fake.screen.text(1, 1, 1), " ");
    EXPECT_EQ(fake.screen.textColour(), 7);
    EXPECT_TRUE(fake.screen.displayLeft());
    // A search limited to position 0 matches only at the very start, so nothing may be printed
    // before the banner.
    EXPECT_EQ(fake.console.output.rfind(banner(), 0), 0u);
    EXPECT_NE(fake.console.output.find("(RC:0005)"), std::string::npos);
    EXPECT_NE(fake.console.output.find("0008      0      0"), std::string::npos);  // logMode 0
    EXPECT_EQ(fake.console.output.find(sjis("＞異常終了しました．．．")), std::string::npos);
}

}  // namespace
}  // namespace noza

namespace noza {
namespace {

// A song cut at any byte, as an interrupted copy leaves it: every cut is refused and leaves the
// song as it was and nothing of the run's; only the whole song converts, into a song that walks
// by its own sizes. Its track 2 holds bytes after its end-of-track event, which belong to it.
TEST(RunSequence, ASongCutAtAnyByteIsRefusedAndLeavesNothing) {
    build::SongSpec spec;
    spec.tracks = {build::TrackSpec{"ONE", build::someNotes(2), {}, true},
                   build::TrackSpec{"TWO", {{0xFC, 0x01, 0x2C, 0x00}, {0x3C, 0x10, 0x20, 0x40}}, 80, true},
                   build::TrackSpec{"", {}, {}, true}};
    const std::string song = build::buildSong(spec);
    const std::string cm6 = build::buildCm6Image();
    // The range takes in both ends: cut 0 is an empty file, and cut song.size() is the whole song,
    // the one case that must succeed. Each pass needs a new FakeHost, because a run changes the
    // stored files.
    for (std::size_t cut = 0; cut <= song.size(); ++cut) {
        test::FakeHost fake;
        fake.files.files["SONG.RCP"] = song.substr(0, cut);
        fake.files.files["SOUND.CM6"] = cm6;
        Host host = fake.host();
        // /A asks for NOZA.ADR as well, so the check for leftover files below covers the address
        // report too.
        const int status = runNoza(host, "SONG /M /A");
        if (cut == song.size()) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(build::walksByItsSizes(fake.files.files["SONG.RCP"]));
            EXPECT_EQ(fake.files.files["SONG.OLD"], song);
            continue;
        }
        EXPECT_NE(status, 0) << "cut at " << cut;
        EXPECT_EQ(fake.files.files["SONG.RCP"], song.substr(0, cut)) << cut;
        // count() looks without adding an entry, whereas indexing would create the very file that
        // must be missing.
        for (const char* made : {"NOZA.RCP", "NOZA.ADR", "SONG.OLD"}) EXPECT_EQ(fake.files.files.count(made), 0u) << cut;
    }
}

}  // namespace
}  // namespace noza
