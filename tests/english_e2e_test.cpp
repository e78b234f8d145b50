// The built program in an English session: her pages, a conversion's log, a folder's summary,
// every refusal's message and both screens in English, each compared with the English it must
// say; and under C, POSIX or ja the Japanese of the MS-DOS form, as every other test checks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux_session.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using test::runNozaIn;

// An English session whose English locale may not be installed: the messages' locale says
// English, whatever the character set turns out to be.
const std::map<std::string, std::string> english = {{"LC_ALL", ""}, {"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}};

// Every entry gets its own newline, the last one too, and an empty entry makes a blank line: {"",
// "x"} gives "\nx\n". A text built here can thus be followed directly by another, and exact
// comparisons include the final newline.
std::string lines(const std::vector<std::string>& all) {
    std::string s;
    for (const std::string& l : all) s += l + "\n";
    return s;
}

// 14:00 to 17:59 is the afternoon window.
const std::string afternoon = lines({"Hello, big brother!", "Today too, play lots with Noza-chan, okay?"});
// Indented as the help and switch pages print it. The conversion's log prints the same three lines
// without the leading spaces, so that test spells them out instead of using this constant.
const std::string frame = lines({"  NOZA, the program that puts a CM6 file into an RCP song",
                                 "   NOZA.EXE  Version 0.09  1994.12.24-1995.02.06-",
                                 "   Free software: copy it, pass it on, and enjoy your songs."});

// Whole pages are compared with EXPECT_EQ, not searched for phrases, so a changed space, blank
// line or order of switches fails here. When a switch is added or reworded, its line has to be
// changed in every page that lists it.
TEST(EnglishEndToEnd, HelpAndOptionsPages) {
    test::TempDir dir;
    for (const char* help : {"--help", "/?"}) {
        const test::RunResult r = runNozaIn(dir.path(), {help}, 15, english);
        EXPECT_EQ(r.status, 0);
        // The greeting already ends its line, so "\n\n" makes two blank lines before the frame.
        // The switch page below has a single one there.
        EXPECT_EQ(r.out, afternoon + "\n\n" + frame +
                             lines({"",
                                    "  Noza-chan puts a CM6 file into an RCP song: the song then brings its sounds!",
                                    "  It's handy, you know, so be nice to Noza-chan!",
                                    "",
                                    "  Use me like this:  noza SONG [SOUND.CM6] [/switches]",
                                    "  For example:       noza SONG SOUND.CM6 /M",
                                    "    SONG      : the RCP song (.RCP is added when you leave it out)",
                                    "    /switches : you usually need none of them",
                                    "    SOUND.CM6 : the CM6 file if the song names none (/O: SONG.CM6, /C: reset)",
                                    "",
                                    "    /? I'll tell you how to use me.",
                                    "    /D I'll tell you about every switch.",
                                    "    /L I'll use the colours that are easy to see on an LCD.",
                                    "    /S I won't show the option screen first.",
                                    "",
                                    "  /M gives a log instead of the screens: on a small terminal, or into a file."}))
            << help;
    }
    // With /M beside it, /D lists two more switches, /A and /E. The page without /M must leave
    // both out, and the exact comparison checks that as well.
    for (const bool logMode : {false, true}) {
        const test::RunResult r = runNozaIn(dir.path(), logMode ? std::vector<std::string>{"/D", "/M"}
                                                                : std::vector<std::string>{"/D"},
                                            15, english);
        EXPECT_EQ(r.status, 0);
        // The page is put together in printing order, because the two extra lines belong in the
        // middle: /A between /? and /B, /E between /C and /D.
        std::string page = afternoon + "\n" + frame + lines({"", "  Here are Noza-chan's switches!", "",
                                                              "    /? I'll tell you how to use me."});
        if (logMode) page += lines({"    /A I'll write how the CM6 file was cut into NOZA.ADR."});
        page += lines({"    /B I won't select bank 127 for a GS module.",
                       "    /C With no CM6 file, I'll put in a CM-64 reset instead."});
        if (logMode) page += lines({"    /E Hypnotise Noza-chan: no friendly messages, to find what's wrong."});
        page += lines({"    /D I'll tell you about every switch.",
                       "    /G I won't turn a GS module's volume down or change its display.",
                       "    /L I'll use the colours that are easy to see on an LCD.",
                       "    /M I'll tell you every step in a log instead of the screens.",
                       "    /N I'll leave out the GSD file the song names.",
                       "    /O With no CM6 file named, I'll look for one of the song's name.",
                       "    /R I won't rename the song to .OLD: the result stays NOZA.RCP.",
                       "    /S I won't show the option screen first.",
                       "    /V I'll start the song a little later, for a V30.",
                       "    /W I'll send the set-up slowly, a message at a time, for the first MT-32s.",
                       "",
                       "    --help    I'll tell you how to use me.",
                       "    --version I'll tell you my version."});
        EXPECT_EQ(r.out, page) << (logMode ? "/D /M" : "/D");
    }
}

// The same conversion's log in both languages: line for line the same steps, the value lines
// the same, every English line plain ASCII; its opening and its end as she says them.
TEST(EnglishEndToEnd, AConversionLogsEveryStepInEnglish) {
    // One track with notes and a name and one with neither, so the log covers both kinds.
    build::SongSpec song;
    song.tracks = {build::TrackSpec{"melody", build::someNotes(3), {}, true}, build::TrackSpec{"", {}, {}, true}};
    // Each run gets a directory of its own. A conversion leaves the converted song under the name
    // SONG.RCP, and a second run on it would be refused with 212 instead of logging the same
    // steps.
    const auto run = [&](const std::map<std::string, std::string>& env) {
        test::TempDir dir;
        dir.write("song.rcp", build::buildSong(song));
        dir.write("sound.cm6", build::buildCm6Image());
        return runNozaIn(dir.path(), {"song", "/M"}, 15, env);
    };
    // An empty map changes nothing in the environment the helper sets up, and that session speaks
    // Japanese.
    const test::RunResult en = run(english), ja = run({});
    ASSERT_EQ(en.status, 0) << en.out;
    ASSERT_EQ(ja.status, 0);
    const std::vector<std::string> enLines = test::pieces(en.out), jaLines = test::pieces(ja.out);
    // This must stop the test when the counts differ: the loop below uses one index for both lists
    // and would read past the end of a shorter Japanese log.
    ASSERT_EQ(enLines.size(), jaLines.size());
    for (std::size_t i = 0; i < enLines.size(); ++i) {
        const std::string& e = enLines[i];
        // The first byte of the Japanese line tells its kind. Below 80h it is a value line and
        // must be equal in both logs; 81h 84h is the full-width > in Shift-JIS and marks a step.
        // An empty line is not compared as a value.
        const std::string& j = jaLines[i];
        // Where char is signed, a byte such as 81h is -127 and would pass as less than 80h; the
        // cast makes it 129, so it fails as it must.
        for (char c : e) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "line " << i << ": " << e;
        // A value line (OPEN_FILE;SONG.RCP and the like) is the same in both.
        if (!j.empty() && static_cast<unsigned char>(j[0]) < 0x80) {
            EXPECT_EQ(e, j) << "line " << i;
        }
        // A step line of hers (＞...) is a step line in English too.
        EXPECT_EQ(j.starts_with("\x81\x84"), e.starts_with(">")) << "line " << i << ": " << e;
    }
    // Both sides are cut to their first 300 bytes, because the log runs on after its opening. The
    // greeting is followed directly by the frame here, with no blank line between them.
    EXPECT_EQ(en.out.substr(0, 300), (afternoon + lines({"NOZA, the program that puts a CM6 file into an RCP song",
                                                         "NOZA.EXE  Version 0.09  1994.12.24-1995.02.06-",
                                                         "Free software: copy it, pass it on, and enjoy your songs.",
                                                         ">Looking at each file...",
                                                         ">Checking the RCP file name's extension", ">Done",
                                                         ">Opening the RCP file", "OPEN_FILE;SONG.RCP", ">Done",
                                                         ">Checking how the RCP file is built..."}))
                                          .substr(0, 300));
    // The order of the two renames matters: the song must give up the name SONG.RCP before the
    // work file NOZA.RCP can take it.
    const std::string end = lines({">Renaming the song", "RENAME_FILE;SONG.RCP AS SONG.OLD", ">Done",
                                   ">Renaming the converted song", "RENAME_FILE;NOZA.RCP AS SONG.RCP", ">Done", "",
                                   ">All done, no trouble at all..."});
    // Sizes are unsigned, so with an output shorter than the expected end the subtraction below
    // would wrap to a huge offset and substr would throw. Stopping here gives a readable failure
    // instead.
    ASSERT_GE(en.out.size(), end.size());
    EXPECT_EQ(en.out.substr(en.out.size() - end.size()), end);
}

// Every refusal says in English what went wrong and what to do, naming the file it concerns;
// a folder's summary names each song that was not converted.
TEST(EnglishEndToEnd, EveryRefusalSaysWhatToDo) {
    const std::string cm6 = build::buildCm6Image();
    // The base of the other songs. Each variant changes one field of it, so that a refusal can
    // come only from that field. Its CM6 name is left at the builder's default, which the messages
    // below show as SOUND.CM6.
    build::SongSpec plain;
    plain.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}};
    build::SongSpec unnamed = plain;
    unnamed.cm6FileName = "";
    build::SongSpec slow = plain;
    slow.tempo = 0;
    // Some cases damage these bytes. The altered header text is 28 characters long, just what
    // substr(28) drops, so everything behind it keeps its offset and only the header is wrong. The
    // cut-short song loses its last 10 bytes and keeps a good header.
    const std::string song = build::buildSong(plain);
    // A row gives the files to lay out, the arguments, and the exit status and message they must
    // lead to; the label only appears in failure output. Files left out are part of a case too:
    // "no CM6 file" works because SOUND.CM6 is not there.
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {"no song", {}, {}, 200, "Tell me a song, or I'll cry!  noza SONG [SOUND.CM6]  (/? for help)"},
        {"not a song", {{"song.rcp", "RCM-PC98V2.0(C)COME ON MUSIk" + song.substr(28)}, {"sound.cm6", cm6}},
         {"song", "/M"}, 201, "I don't know SONG.RCP, sorry! Is it really an RCP song?"},
        {"no CM6 name", {{"song.rcp", build::buildSong(unnamed)}}, {"song", "/M"}, 202,
         "SONG.RCP names no CM6 file! Add SOUND.CM6 after it, or use /O or /C."},
        {"short CM6 file", {{"song.rcp", song}, {"sound.cm6", cm6.substr(0, 20000)}}, {"song", "/M"}, 203,
         "I don't understand SOUND.CM6! Is it a whole CM6 file (22,601 bytes)?"},
        {"no CM6 file", {{"song.rcp", song}}, {"song", "/M"}, 53,
         "I can't find SOUND.CM6! Check its name and where it is, okay?"},
        {"cut short", {{"song.rcp", song.substr(0, song.size() - 10)}, {"sound.cm6", cm6}}, {"song", "/M"}, 205,
         "SONG.RCP ends too early, you scared me! Is it a whole copy?"},
        {"tempo 0", {{"song.rcp", build::buildSong(slow)}, {"sound.cm6", cm6}}, {"song", "/M"}, 207,
         "SONG.RCP has a tempo of 0, I don't know what to do! Give it a tempo."},
        {"the work file's name", {{"noza.rcp", song}, {"sound.cm6", cm6}}, {"noza", "/M"}, 206,
         "NOZA.RCP is my work file's name: rename the song first, okay?"},
        {"/R with a folder", {{"a.rcp", song}, {"b.rcp", song}, {"sound.cm6", cm6}}, {"*.rcp", "/M", "/R"}, 210,
         "Keeping NOZA.RCP (/R) works one song at a time, big brother."},
        {"unknown switch", {{"song.rcp", song}}, {"song", "/M", "/Q"}, 211,
         "/Q is a switch I don't know! Look them up with /D."},
    };
    for (const Case& c : cases) {
        // A new directory for every row, so that no file of an earlier case, above all a
        // SOUND.CM6, can change the outcome of a later one.
        test::TempDir dir;
        for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
        const test::RunResult r = runNozaIn(dir.path(), c.arguments, 15, english);
        // EXPECT and not ASSERT, so one wrong refusal does not hide the rows after it. The message
        // is searched for within the output, since other text may stand around it.
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ":\n" << r.out;
    }

    // Converted once, the song is refused the second time.
    test::TempDir dir;
    dir.write("song.rcp", song);
    dir.write("sound.cm6", cm6);
    // Not touched by the two runs on "song"; it waits for the folder run, where it must be refused
    // for a different reason than SONG.RCP.
    dir.write("b.rcp", build::buildSong(unnamed));
    // This run has to succeed: it turns SONG.RCP into the converted song that the next two runs
    // must recognise.
    ASSERT_EQ(runNozaIn(dir.path(), {"song", "/M"}, 15, english).status, 0);
    const test::RunResult again = runNozaIn(dir.path(), {"song", "/M"}, 15, english);
    EXPECT_EQ(again.status, 212);
    EXPECT_NE(again.out.find("SONG.RCP has my set-up in it already: I can't put it in twice!"), std::string::npos);
    // A folder: B.RCP names no CM6 file, SONG.RCP is converted already.
    const test::RunResult folder = runNozaIn(dir.path(), {"*.rcp", "/M"}, 15, english);
    // The pattern takes in B.RCP and the converted SONG.RCP, but not SONG.OLD. Neither can be
    // converted, so the count is 0, and each reason is the single run's message after "Not
    // converted: ". B.RCP is refused although SOUND.CM6 lies beside it, because a CM6 file is not
    // looked for by itself.
    for (const char* line : {"Thanks for playing so much, big brother!", "Songs Noza-chan converted: 0",
                             "Not converted: B.RCP names no CM6 file! Add SOUND.CM6 after it, or use /O or /C.",
                             "Not converted: SONG.RCP has my set-up in it already: I can't put it in twice!"})
        EXPECT_NE(folder.out.find(line), std::string::npos) << line << "\n" << folder.out;
}

// Both screens in English on a real terminal whose messages' locale is English.
TEST(EnglishEndToEnd, BothScreensSpeakEnglish) {
    if (!test::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    test::TempDir dir;
    build::SongSpec song;
    song.title = "SCREEN TEST SONG";
    song.tracks = {build::TrackSpec{"melody", build::someNotes(3), {}, true}, build::TrackSpec{"", {}, {}, true}};
    dir.write("song.rcp", build::buildSong(song));
    dir.write("sound.cm6", build::buildCm6Image());
    // LC_ALL and LANGUAGE are emptied because either would override LC_MESSAGES. The character set
    // and the language are set apart: UTF-8 for the terminal, English for the messages.
    const std::string session = "LC_ALL= LANGUAGE= LC_CTYPE=C.UTF-8 LC_MESSAGES=en_US.UTF-8 ";
    // Without /M the program shows its screens. The paths are quoted for the shell, and the end
    // report puts the exit status on the terminal as EXIT:n, which is waited for below.
    test::TmuxSession tmux(test::TmuxSession::withEndReport("cd " + test::shellQuote(dir.path().string()) + " && " +
                                                            session + test::shellQuote(NOZA_BINARY) + " song /W"));
    ASSERT_TRUE(tmux.started());
    // Keys are sent only once the screen that takes them is up; sent earlier, they could arrive
    // before the program reads them.
    ASSERT_TRUE(tmux.waitForText("All done? Then press the Return key!")) << tmux.capture();
    tmux.sendKeys({"Up"});
    ASSERT_TRUE(tmux.waitForText("/W is on, so even the first MT-32s get each message slowly.")) << tmux.capture();
    // One capture serves all the checks that follow, taken after the /W text has appeared, so the
    // screen has already answered the key.
    const std::string options = tmux.capture();
    for (const char* shown : {"Noza-chan", "version 0.09", "Tell Noza-chan all about it on this screen!",
                              "Bank 127", "Embed the CM6 file", "On a V30 CPU", "Either is fine",
                              "So the song starts a little later still..."})
        EXPECT_NE(options.find(shown), std::string::npos) << shown << "\n" << options;
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("Press any key, okay?")) << tmux.capture();
    // The Size column gives a track before and after: the melody track goes from 0040h to B950h,
    // 64 to 47,440, while the empty one stays at 0030h.
    const std::string progress = tmux.capture();
    // The labels stand where hers do, the names in their fields after them.
    for (const char* shown : {"  Title    SCREEN TEST SONG", "  RCP    SONG.RCP!", "  CM6    SOUND.CM6!",
                              "  TMP    NOZA.RCP it is!", "  Track        Size", "Memo                    State",
                              "0040h -> B950h  melody", "0030h -> 0030h  No data in this track...              ",
                              "all done!",
                              "Renaming the song SONG.RCP to SONG.OLD!", "Renaming the work file NOZA.RCP to SONG.RCP!"})
        EXPECT_NE(progress.find(shown), std::string::npos) << shown << "\n" << progress;
    // Return serves as the "any key" here. The farewell is looked for after EXIT:0 has appeared,
    // when the program has ended.
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("EXIT:0")) << tmux.capture();
    EXPECT_NE(tmux.capture().find("Be nice to Noza-chan again, bye-byeee!"), std::string::npos);

    // Too small a terminal: the message says what to do.
    test::TmuxSession small(test::TmuxSession::withEndReport("cd " + test::shellQuote(dir.path().string()) + " && " +
                                                             session + test::shellQuote(NOZA_BINARY) + " song"),
                            80, 24);
    // This terminal has 24 rows, one fewer than the screens need. The song was converted in the
    // first session, which a log run refuses with 212; ending with 5 shows that the size is
    // checked before that.
    ASSERT_TRUE(small.started());
    ASSERT_TRUE(small.waitForText("EXIT:5")) << small.capture();
    EXPECT_NE(small.capture().find("My screens need 80 x 25. Add /M and I'll tell you in a log instead!"),
              std::string::npos)
        << small.capture();
}

}  // namespace
}  // namespace noza
