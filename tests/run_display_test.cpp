// The display a host hands the run: what the run sequence asks of it and when, the full screens'
// form of it (ScreenDisplay), and the form of a host without screens (LogOnlyDisplay).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/memory_host.h"
#include "frame/run_sequence.h"
#include "frame/texts.h"
#include "screen/screen_display.h"
#include "tests/support/faulty_files.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using test::sjis;

// Her greeting at 14 o'clock, and the messages of the codes below.
const std::string greetingFirst = sjis("こんにちわぁ、お兄ちゃん。");
const std::string greetingSecond = sjis("きょうもノザちゃんといっぱい遊んでね。");
const std::string goodbye = sjis("またノザちゃんを可愛がってね、ばいば～い☆");
const std::string notFound = sjis("ファイルがみあたらないよぉ、ノザちゃんにはもっと優しくねっ。");
const std::string noName = sjis("ちゃんとファイルを教えてくれないと、ノザちゃん泣いちゃうよぉ。");

std::string someSong() {
    build::SongSpec spec;
    spec.tracks = {build::TrackSpec{"ONE", build::someNotes(2), {}, true}, build::TrackSpec{"TWO", {}, {}, true}};
    return build::buildSong(spec);
}

// Every call of the run, in order. Its chooser answers with the LCD colours turned on, so
// that what the progress display is opened with shows whether the chosen options count.
class RecordingDisplay final : public RunDisplay {
public:
    void discardWaitingKeys() override { calls.push_back("discard keys"); }
    ConversionOptions chooseOptions(const ConversionOptions& options, std::string_view chosenCm6) override {
        calls.push_back("choose [" + std::string(chosenCm6) + "]");
        ConversionOptions chosen = options;
        chosen.lcdColours = true;
        return chosen;
    }
    Progress& openProgress(const ConversionOptions& options) override {
        calls.push_back(options.lcdColours ? "progress lcd" : "progress plain");
        return progress;
    }
    void showGreeting(std::string_view first, std::string_view second) override {
        calls.push_back("greeting " + std::string(first) + "|" + std::string(second));
    }
    void showMessage(std::string_view message) override { calls.push_back("message " + std::string(message)); }
    void closeForReport() override { calls.push_back("close for report"); }
    void askKeyToLeave() override { calls.push_back("key to leave"); }
    void leave() override { calls.push_back("leave"); }

    std::vector<std::string> calls;
    test::RecordingProgress progress;
};

TEST(RunDisplay, TheRunAsksItsHostsDisplayWhatToShowAndWhen) {
    const std::string greeting = "greeting " + greetingFirst + "|" + greetingSecond;
    struct Case {
        const char* what;
        const char* tail;
        std::optional<ErrorCode> failingWrite;  // the first write of the run fails with it
        std::vector<std::string> calls;
        int status;  // -1: the raw error leaves the run (/E)
        bool eventsOnDisplay;  // the stages reported to the display's progress (the song named, at least)
    } cases[] = {
        {"the option screen, then the progress display with what was chosen", "SONG", {},
         {"choose []", "progress lcd", greeting, "discard keys", "key to leave"}, 0, true},
        {"the CM6 file named goes to the chooser", "SONG MY.CM6", {},
         {"choose [MY.CM6]", "progress lcd", greeting, "discard keys", "key to leave"}, 0, true},
        {"/S: no chooser", "SONG /S", {}, {"progress plain", greeting, "discard keys", "key to leave"}, 0, true},
        {"/S /L", "SONG /S /L", {}, {"progress lcd", greeting, "discard keys", "key to leave"}, 0, true},
        {"log mode only lets the keys go", "SONG /M", {}, {"discard keys"}, 0, false},
        {"her message on the display", "NOPE /S", {},
         {"progress plain", greeting, "message " + notFound, "discard keys", "key to leave"}, 53, true},
        {"no song named: refused on the open display", "/S", {},
         {"progress plain", greeting, "message " + noName, "discard keys", "key to leave"}, 200, false},
        {"her message in log mode goes to the console", "NOPE /M", {}, {"discard keys"}, 53, false},
        {"an unknown switch is refused before the display opens", "SONG /S /Q", {}, {"discard keys"}, 211, false},
        {"a help page shows nothing", "/?", {}, {}, 0, false},
        {"a failure she has no message for closes the display", "SONG /S", ErrorCode{55},
         {"progress plain", greeting, "close for report"}, 55, true},
        {"/E: the raw error leaves, the display as it is", "NOPE /S /E", {}, {"progress plain", greeting}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeHost fake(14);
        fake.files.files["SONG.RCP"] = someSong();
        fake.files.files["SOUND.CM6"] = build::buildCm6Image();
        fake.files.files["MY.CM6"] = build::buildCm6Image();
        test::FaultyFiles files(fake.files);
        if (c.failingWrite) files.fault = test::FaultyFiles::Fault{test::FaultyFiles::Operation::write, 1, *c.failingWrite};
        RecordingDisplay display;
        Host host{fake.console, fake.clock, display, files};
        int status = 0;
        try {
            status = runNoza(host, c.tail);
        } catch (const NozaError&) {
            status = -1;
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(display.calls, c.calls);
        EXPECT_EQ(!display.progress.events.empty(), c.eventsOnDisplay);
        // Nothing of the run is drawn anywhere but on the display it was given.
        EXPECT_FALSE(fake.screen.displayModeSet());
    }
}

// A folder's songs: the chooser once, each song on a progress display of its own.
TEST(RunDisplay, AFolderChoosesOnceAndOpensTheProgressDisplayForEachSong) {
    test::FakeHost fake(14);
    fake.files.files["A.RCP"] = someSong();
    fake.files.files["B.RCP"] = someSong();
    fake.files.files["SOUND.CM6"] = build::buildCm6Image();
    RecordingDisplay display;
    Host host{fake.console, fake.clock, display, fake.files};
    EXPECT_EQ(runNoza(host, "*.RCP"), 0);
    const std::string greeting = "greeting " + greetingFirst + "|" + greetingSecond;
    EXPECT_EQ(display.calls, (std::vector<std::string>{"choose []", "progress lcd", greeting, "discard keys",
                                                        "key to leave", "progress lcd", greeting, "discard keys",
                                                        "key to leave"}));
}

// A host without screens: log runs as on any host, and a run that asks for the screens goes on
// unseen, with only what would stay on the normal screen after them on the console.
TEST(LogOnlyDisplay, RunsWithoutAnyScreen) {
    struct Case {
        const char* what;
        const char* tail;
        int status;
        std::string consoleAfterGreeting;  // empty: the log, checked by its banner
        bool converted;
    } cases[] = {
        {"log mode", "SONG /M", 0, "", true},
        {"no chooser: the options stand as given", "SONG", 0, goodbye + "\n", true},
        {"the progress screen unseen", "SONG /S", 0, goodbye + "\n", true},
        {"her message stays on the console", "NOPE /S", 53, notFound + " (RC:0053)\n" + goodbye + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string song = someSong();
        MemoryFileServices files;
        files.files["SONG.RCP"] = song;
        files.files["SOUND.CM6"] = build::buildCm6Image();
        CapturedConsole console;
        FixedClock clock(14);
        LogOnlyDisplay display;
        Host host{console, clock, display, files};
        EXPECT_EQ(runNoza(host, c.tail), c.status);
        const std::string greeting = greetingFirst + "\n" + greetingSecond + "\n";
        ASSERT_EQ(console.output.rfind(greeting, 0), 0u);
        const std::string after = console.output.substr(greeting.size());
        if (c.consoleAfterGreeting.empty())
            EXPECT_EQ(after.rfind(test::lines({std::string(text::titleLine), std::string(text::versionLine),
                                               std::string(text::noticeLine)}),
                                  0),
                      0u);
        else
            EXPECT_EQ(after, c.consoleAfterGreeting);
        EXPECT_EQ(files.files.count("SONG.OLD") != 0, c.converted);
        if (c.converted) {
            EXPECT_EQ(files.files.at("SONG.OLD"), song);
        }
    }
}

// The chooser works on a copy: the options come back as the keys left them, and the prompt at
// the end takes the colours chosen.
TEST(ScreenDisplay, ChoosesOnTheOptionScreenAndKeepsTheColoursChosen) {
    test::FakeHost fake;
    // Down to the LCD item, flip it, Return.
    const Key down{true, keyCode::cursorDown};
    fake.keyboard.waiting = {down, down, down, Key{true, keyCode::cursorRight}, Key{false, keyCode::returnKey}};
    const ConversionOptions given;
    const ConversionOptions chosen = fake.display.chooseOptions(given, "MY.CM6");
    EXPECT_TRUE(chosen.lcdColours);
    EXPECT_FALSE(given.lcdColours);
    EXPECT_TRUE(fake.keyboard.waiting.empty());
    EXPECT_NE(fake.screen.text(4, 16, 60).find("MY.CM6"), std::string::npos);  // the CM6 file named, shown
    fake.keyboard.pressedLater = {Key{false, ' '}};
    int promptColour = -1;
    fake.keyboard.onWait = [&] { promptColour = fake.screen.cell(2, 33).colour; };
    fake.display.askKeyToLeave();
    EXPECT_EQ(promptColour, colourCode::keyPromptLcd);
    EXPECT_TRUE(fake.screen.displayLeft());
}

// The greeting goes to the two message lines; every progress display opened starts from a
// report that has shown nothing: the set-up line of one song does not pad the next song's
// rename line.
TEST(ScreenDisplay, EachProgressDisplayStartsAfresh) {
    test::FakeHost fake;
    ScreenDisplay& display = fake.display;
    Progress& first = display.openProgress(ConversionOptions{});
    display.showGreeting(greetingFirst, greetingSecond);
    EXPECT_EQ(fake.screen.text(23, 3, static_cast<int>(greetingFirst.size())), greetingFirst);
    EXPECT_EQ(fake.screen.text(24, 3, static_cast<int>(greetingSecond.size())), greetingSecond);
    const std::string rename = sjis("ＲＣＰファイルの名前はね、A.RCPからA.OLDにしちゃうよ。");
    const int after = 3 + static_cast<int>(rename.size());
    first.setupTrackChosen(2);
    first.songRenaming("", "A.RCP", "A.OLD");
    EXPECT_EQ(fake.screen.text(23, 3, static_cast<int>(rename.size())), rename);
    EXPECT_EQ(fake.screen.cell(23, after).byte, ' ');  // the set-up line blanked to its end

    Progress& second = display.openProgress(ConversionOptions{});
    second.songRenaming("", "A.RCP", "A.OLD");
    EXPECT_EQ(fake.screen.text(23, 3, static_cast<int>(rename.size())), rename);
    EXPECT_EQ(fake.screen.cell(23, after).byte, 0);  // nothing written after the line
}

// A rename line shorter than the greeting it follows covers all of it (her English greetings
// are often the longer), and leaves the cells after the greeting as they were.
TEST(ScreenDisplay, ARenameLineCoversALongerGreeting) {
    test::FakeHost fake;
    ScreenDisplay& display = fake.display;
    Progress& progress = display.openProgress(ConversionOptions{});
    const std::string first(60, 'g'), second(70, 'h');
    display.showGreeting(first, second);
    progress.songRenaming("", "A.RCP", "A.OLD");
    progress.workFileRenaming("", "NOZA.RCP", "A.RCP");
    const std::string songLine = sjis("ＲＣＰファイルの名前はね、A.RCPからA.OLDにしちゃうよ。");
    const std::string workLine = sjis("作業用ファイルの名前をね、NOZA.RCPからA.RCPにしちゃうからね。");
    ASSERT_LT(songLine.size(), first.size());
    ASSERT_LT(workLine.size(), second.size());
    EXPECT_EQ(fake.screen.text(23, 3, 60), songLine + std::string(60 - songLine.size(), ' '));
    EXPECT_EQ(fake.screen.text(24, 3, 70), workLine + std::string(70 - workLine.size(), ' '));
    EXPECT_EQ(fake.screen.cell(23, 3 + 60).byte, 0);
}

}  // namespace
}  // namespace noza
