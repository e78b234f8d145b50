/*
 * Runs checkInputFiles on songs and CM6 files held in memory and compares the names it works out,
 * the log it writes, the error codes it raises and what is left on the disk. A fixture test fills
 * the disk, then calls check() for a run that should get through or failure() for one that should
 * be refused. Both go by way of the fixture's RunFiles and FaultyFiles down to the disk, while the
 * recording progress collects log lines and events. Disk and log last for a whole test, so a loop
 * over cases has to clear or overwrite what the case before left. The other tests call the name
 * functions and checkSetupFile directly, the latter with a small set-up format made up here.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "frame/input_files.h"
#include "base/error.h"
#include "tests/support/faulty_files.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using test::sjis;

// The two switches these tests vary, for the conversion options and for the expected log alike:
// check() copies reset to cm64Reset and derive to cm6NameFromRcp.
struct Options {
    bool reset = false, derive = false;
};

// The log of a check that gets through, from the group line to the WorkFile's close.
std::vector<std::string> expectedLog(const std::string& rcp, const std::string& dir, const std::string& headerName,
                                     const std::string& cm6, Options o = {}) {
    // This line closes a step. Reading has none of its own: the header check follows READ_FILE at
    // once, and one closing line ends both.
    const std::string end = sjis("＞処理終了");
    std::vector<std::string> log = {
        sjis("＞各ファイルの解析変換．．．"), sjis("＞ＲＣＰファイル名の拡張子判別処理開始"), end,
        sjis("＞ＲＣＰファイルのオープン処理開始"), "OPEN_FILE;" + rcp, end,
        sjis("＞ＲＣＰファイルの構造チェック処理．．．"), sjis("＞ＲＣＰファイルの読み込み処理開始"), "READ_FILE;" + rcp,
        sjis("＞ＲＣＰファイルのヘッダチェック処理開始"), end};
    auto add = [&](std::initializer_list<std::string> lines) { log.insert(log.end(), lines); };
    // The CM6 heading depends on reset alone, so a run with derive still has it, followed directly
    // by the path step.
    if (!o.reset) add({sjis("＞ＣＭ６ファイル名の解析処理．．．")});
    // The name from the song's header is logged only when it is used. With either option
    // headerName plays no part, so callers then pass an empty string.
    if (!o.reset && !o.derive) add({"FILE_NAME;" + headerName, end});
    add({sjis("＞ＲＣＰファイルのファイルパス解析処理開始"), "FILE_PATH;" + dir, end});
    // Deriving comes after the path step and is logged even with reset, where the CM6 file itself
    // is left alone.
    if (o.derive) add({sjis("＞ＣＭ６ファイル名の自動生成処理開始"), "FILE_NAME;" + cm6, end});
    if (!o.reset)
        add({sjis("＞ＣＭ６ファイルのオープン処理開始"), "OPEN_FILE;" + cm6, end, sjis("＞ＣＭ６ファイル構造のチェック処理．．．"),
             sjis("＞ＣＭ６ファイルの読み込み処理開始"), "READ_FILE;" + cm6, sjis("＞ＣＭ６ファイルのヘッダチェック処理開始"), end,
             sjis("＞ＣＭ６ファイルのクローズ処理開始"), "CLOSE_FILE;" + cm6, end});
    // The directory keeps its own separator or drive colon, or is empty, so plain joining is
    // enough: "B:" gives "B:NOZA.RCP" and "" gives "NOZA.RCP".
    const std::string work = dir + "NOZA.RCP";
    // The song is closed before the WorkFile is opened; the comparison of whole logs holds the
    // code to that order.
    add({sjis("＞ＲＣＰファイルのクローズ処理開始"), "CLOSE_FILE;" + rcp, end, sjis("＞作業ファイルのチェック処理．．．"),
         sjis("＞作業ファイルのオープン処理開始"), "OPEN_FILE;" + work, end, sjis("＞作業ファイルの書き込み処理開始"),
         "WRITE_FILE;" + work, end, sjis("＞作業ファイルのクローズ処理開始"), "CLOSE_FILE;" + work, end});
    return log;
}

// GoogleTest builds a new fixture for each test, but within one test the disk, the log and the
// events go on growing from call to call.
class InputChecks : public ::testing::Test {
protected:
    // Any error passes through to the caller, so a test that calls this directly fails if the
    // input is refused.
    FileNames check(std::string_view typed, Options o = {}) {
        ConversionOptions options;
        options.cm64Reset = o.reset;
        options.cm6NameFromRcp = o.derive;
        return checkInputFiles(typed, options, run, progress, diagnostics).names;
    }
    // Runs the checks in the expectation that they fail and gives back the error's code. By the
    // time the error is caught the checks have been unwound, so a file still counted as open was
    // not closed on the way out.
    ErrorCode failure(std::string_view typed, Options o = {}) {
        try {
            check(typed, o);
        } catch (const NozaError& e) {
            EXPECT_EQ(files.openFiles(), 0) << "files left open";
            return e.code();
        }
        // This marks the test as failed without stopping it, so a loop over cases goes on to the
        // next one; the 0 returned then matches none of the codes expected.
        ADD_FAILURE() << "no error for " << typed;
        return 0;
    }
    // The smallest song the checks need: one track with two notes. The default name is the one
    // under which most tests put their CM6 file on the disk.
    std::string song(const std::string& cm6Name = "SOUND.CM6") {
        build::SongSpec spec;
        spec.cm6FileName = cm6Name;
        spec.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}};
        return build::buildSong(spec);
    }
    // The order of these members matters: files is built on disk and run on files, and members are
    // constructed in the order of their declaration.
    MemoryFileServices disk;
    test::FaultyFiles files{disk};
    RunFiles run{files};  // the run goes on after the checks: nothing is removed here
    test::RecordingProgress progress;
    Diagnostics diagnostics;
};

// A failure on the way is told with the file it concerns: a leftover old name that may not be
// removed (a SONG.OLD of another user in a sticky directory, say) names SONG.OLD; so does a
// protected song its own name.
TEST_F(InputChecks, AFailureNamesTheFileItConcerns) {
    // Behaves as the disk does except when a second name is to be removed. The error is raised
    // with a code only, so the SONG.OLD expected below has to be supplied on the way up.
    struct Refusing final : ForwardingFileServices {
        using ForwardingFileServices::ForwardingFileServices;
        void removeSecondName(std::string_view, std::string_view) override { raise(errorCode::permissionDenied); }
    } refusing{disk};
    RunFiles refusingRun{refusing};
    disk.files["SONG.RCP"] = song();
    disk.files["SONG.OLD"] = disk.files["SONG.RCP"];
    // This entry makes SONG.OLD a second name of the song and not a file of its own, which is what
    // leads the checks to try removing it.
    disk.secondNames["SONG.OLD"] = "SONG.RCP";
    disk.files["SOUND.CM6"] = build::buildCm6Image();
    // Puts code and subject into one string, so that a single comparison covers both; "no failure"
    // can equal neither expected text.
    const auto subjectOf = [&](RunFiles& files) {
        try {
            checkInputFiles("SONG", ConversionOptions{}, files, progress, diagnostics);
        } catch (const NozaError& e) {
            return std::to_string(e.code()) + " " + e.subject();
        }
        return std::string("no failure");
    };
    EXPECT_EQ(subjectOf(refusingRun), "70 SONG.OLD");
    disk.files.erase("SONG.OLD");
    // With the old name gone the checks get as far as the song itself, and the failure is now 54
    // under the song's own name.
    disk.protectedFiles.insert("SONG.RCP");
    EXPECT_EQ(subjectOf(run), "54 SONG.RCP");
}

TEST_F(InputChecks, DefaultRunLogsEveryStepAndLeavesAOneByteWorkFile) {
    disk.files["SONG.RCP"] = song();
    disk.files["SOUND.CM6"] = build::buildCm6Image();
    FileNames names = check("SONG");
    EXPECT_EQ(names.rcpName, "SONG.RCP");
    EXPECT_EQ(names.rcpDirectory, "");
    EXPECT_EQ(names.cm6Name, "SOUND.CM6");
    EXPECT_EQ(names.workName, "NOZA.RCP");
    // The song has no directory here, so the name from the header and the name that is opened are
    // the same.
    EXPECT_EQ(progress.log, expectedLog("SONG.RCP", "", "SOUND.CM6", "SOUND.CM6"));
    // The events are a coarser record than the log: one for each file, in the order song, CM6
    // file, WorkFile.
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{"file song SONG.RCP", "file cm6 SOUND.CM6", "file work NOZA.RCP"}));
    EXPECT_EQ(disk.files["NOZA.RCP"], std::string(1, '\0'));
    EXPECT_EQ(files.openFiles(), 0);
}

TEST_F(InputChecks, ExtensionRuleAndDirectories) {
    struct Case {
        const char* typed;
        const char* rcpName;
        const char* directory;
    } cases[] = {
        {"SONG", "SONG.RCP", ""},
        {"SONG.RCP", "SONG.RCP", ""},
        {"SONG.R", "SONG.R", ""},
        {"..\\SONG", "..\\SONG.RCP", "..\\"},  // only a point of the file part counts
        {"DIR.X\\SONG", "DIR.X\\SONG.RCP", "DIR.X\\"},
        {"A:\\MUSIC\\SONG.RCP", "A:\\MUSIC\\SONG.RCP", "A:\\MUSIC\\"},
        {"B:SONG.RCP", "B:SONG.RCP", "B:"},
        // 83 5C is one character: its second byte is no separator...
        {"\x83\x5CSONG", "\x83\x5CSONG.RCP", ""},
        {"\x83\x5C\\SONG", "\x83\x5C\\SONG.RCP", "\x83\x5C\\"},
        // ...nor after a first byte from E0h up (饅 is E9h 5Ch).
        {"\xE9\x5CSONG", "\xE9\x5CSONG.RCP", ""},
        {"\xE9\x5C\x93\xAA\\SONG", "\xE9\x5C\x93\xAA\\SONG.RCP", "\xE9\x5C\x93\xAA\\"},
        // A first byte before a byte that cannot follow it stands alone: the ":" counts.
        {"\x81:SONG", "\x81:SONG.RCP", "\x81:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Without this a song, CM6 file or WorkFile of an earlier case could satisfy a later one.
        disk.files.clear();
        progress.log.clear();
        disk.files[c.rcpName] = song();
        // The stored name is looked for beside the song: for "B:SONG.RCP" the file has to be
        // "B:SOUND.CM6".
        disk.files[std::string(c.directory) + "SOUND.CM6"] = build::buildCm6Image();
        FileNames names = check(c.typed);
        EXPECT_EQ(names.rcpName, c.rcpName);
        EXPECT_EQ(names.rcpDirectory, c.directory);
        EXPECT_EQ(names.workName, std::string(c.directory) + "NOZA.RCP");
        // The log shows the bare name where it is read from the header and the name with its
        // directory where the file is opened.
        EXPECT_EQ(progress.log, expectedLog(c.rcpName, c.directory, "SOUND.CM6", std::string(c.directory) + "SOUND.CM6"));
        EXPECT_EQ(disk.files[names.workName], std::string(1, '\0'));
    }
}

// The name field holds 12 bytes, and blanks and NULs are dropped wherever they stand, not just at
// the end: blank, A, NUL, "B.CM6" and four blanks come out as "AB.CM6". Fields with a NUL are
// given with their length, since a plain literal would end at the first one.
TEST_F(InputChecks, StoredCm6NameDropsBlanksAndNuls) {
    struct Case {
        std::string field, name;
    } cases[] = {
        {std::string("SOUND.CM6\0\0\0", 12), "SOUND.CM6"},
        {"MY  SONG.CM6", "MYSONG.CM6"},
        {std::string(" A\0B.CM6    ", 12), "AB.CM6"},
        {"\x83\x5C\x83\x93\x83\x4F.CM6", "\x83\x5C\x83\x93\x83\x4F.CM6"},  // a 5Ch second byte is no separator
    };
    for (const Case& c : cases) {
        disk.files["SONG.RCP"] = song(c.field);
        disk.files[c.name] = build::buildCm6Image();
        EXPECT_EQ(check("SONG").cm6Name, c.name);
    }
}

TEST_F(InputChecks, WithoutCm6File) {
    disk.files["SONG.RCP"] = song(std::string(12, ' '));  // an empty field is no error with /C
    // No CM6 file is on the disk, so the run gets through only if none is opened. The same blank
    // field without this option is error 202.
    check("SONG", {.reset = true});
    EXPECT_EQ(progress.log, expectedLog("SONG.RCP", "", "", "", {.reset = true}));
    EXPECT_EQ(progress.events, (std::vector<std::string>{"file song SONG.RCP", "no CM6 file", "file work NOZA.RCP"}));
}

// The song's old name and its CM6 name under /O replace the extension of the file part, so that
// they stay beside the song whatever its name, and a name without one gets it added.
TEST(FileNames, ExtensionsOfTheFilePart) {
    struct Case {
        const char* name;
        const char* old;
    } cases[] = {
        {"SONG.RCP", "SONG.OLD"},      {"TUNE.RC", "TUNE.OLD"},          {"AB.R", "AB.OLD"},
        {"A.B", "A.OLD"},              {"SUB\\B.C", "SUB\\B.OLD"},       {"DIR.X\\SONG", "DIR.X\\SONG.OLD"},
        {"A:\\SONGS\\TUNE.RCP", "A:\\SONGS\\TUNE.OLD"}, {"B:SONG", "B:SONG.OLD"}, {"SONG.TAR.RCP", "SONG.TAR.OLD"},
        {"\xE9\x5C.RCP", "\xE9\x5C.OLD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withExtension(c.name, ".OLD"), c.old) << c.name;
        // Each expected old name ends in "OLD", so exchanging its last three characters gives the
        // CM6 name: "SONG.OLD" becomes "SONG.CM6".
        EXPECT_EQ(withExtension(c.name, ".CM6"), std::string(c.old).replace(std::string(c.old).size() - 3, 3, "CM6"));
    }
    // With true the added extension is in small letters; a name that already has an extension is
    // returned as it is.
    EXPECT_EQ(completedRcpName("SONG", true), "SONG.rcp");
    EXPECT_EQ(completedRcpName("SONG.R", true), "SONG.R");
}

TEST_F(InputChecks, DerivedCm6Name) {
    struct Case {
        const char* typed;
        const char* rcpName;
        const char* cm6Name;
    } cases[] = {{"A:\\MUSIC\\SONG.RCP", "A:\\MUSIC\\SONG.RCP", "A:\\MUSIC\\SONG.CM6"},
                 {"SONG.R", "SONG.R", "SONG.CM6"},
                 {"A.R", "A.R", "A.CM6"},
                 {"SUB\\B.C", "SUB\\B.C", "SUB\\B.CM6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        progress.log.clear();
        // Twelve NULs would be refused as an empty name if the field were read, so getting through
        // shows that it is not.
        disk.files[c.rcpName] = song(std::string(12, '\0'));  // the stored name plays no part
        disk.files[c.cm6Name] = build::buildCm6Image();
        const std::string dir = directoryPart(c.rcpName);
        EXPECT_EQ(check(c.typed, {.derive = true}).cm6Name, c.cm6Name);
        EXPECT_EQ(progress.log, expectedLog(c.rcpName, dir, "", c.cm6Name, {.derive = true}));
    }
    progress.log.clear();
    disk.files.erase("SONG.R");
    disk.files["SONG.RCP"] = song();
    check("SONG", {.reset = true, .derive = true});  // derived and logged, never opened
    // SONG.CM6 is still on the disk from the second case above, so it is the log, which has no
    // OPEN_FILE for it, that shows the file was left alone.
    EXPECT_EQ(progress.log, expectedLog("SONG.RCP", "", "", "SONG.CM6", {.reset = true, .derive = true}));
}

TEST_F(InputChecks, RefusalsLeaveTheSourceUntouched) {
    const std::string good = song();
    const std::string cm6 = build::buildCm6Image();
    // An empty rcp or cm6 means that the file is not put on the disk at all. Changed heads are as
    // long as what they replace, so only the content is wrong: "RCM-PC98V2.0(C)COME ON MUSIc" has
    // 28 bytes and is followed by the good song from byte 28 on.
    struct Case {
        const char* what;
        std::string rcp, cm6;
        const char* typed;
        Options options;
        ErrorCode code;
    } cases[] = {
        {"missing song", "", cm6, "GONE", {}, 53},
        {"later format", "COME ON MUSIC RECOMPOSER RCP3.0" + good.substr(31), cm6, "SONG", {}, 201},
        {"one byte off", "RCM-PC98V2.0(C)COME ON MUSIc" + good.substr(28), cm6, "SONG", {}, 201},
        // Files that end early: a song cut short, a CM6 file that is not whole.
        {"shorter than the signature", good.substr(0, 10), cm6, "SONG", {}, 205},
        {"ends before the CM6 name", good.substr(0, 465), cm6, "SONG", {}, 205},
        {"empty CM6 name", song(std::string(6, ' ') + std::string(6, '\0')), cm6, "SONG", {}, 202},
        {"CM6 name with a directory", song("..\\SOUND.CM6"), cm6, "SONG", {}, 64},
        {"CM6 name with a drive", song("A:SOUND.CM6"), cm6, "SONG", {}, 64},
        // A first byte takes only a valid second byte: before "/" or ":" it stands alone.
        {"CM6 name with a path after a lone first byte", song("\x81/SOUND.CM6"), cm6, "SONG", {}, 64},
        {"CM6 name with a drive after a lone first byte", song("\xE0:SOUND.CM6"), cm6, "SONG", {}, 64},
        {"missing CM6", good, "", "SONG", {}, 53},
        {"wrong CM6 signature", good, "COME ON MUSIc" + cm6.substr(13), "SONG", {}, 203},
        {"short CM6", good, cm6.substr(0, cm6.size() - 1), "SONG", {}, 203},
        {"CM6 shorter than its signature", good, cm6.substr(0, 12), "SONG", {}, 203},
        {"a GS set-up file of a CM6 file's length", good, cm6.substr(0, 14) + "GS CONTROL 1.0" + cm6.substr(28), "SONG", {}, 203},
        {"a CM6 header that is not 00 00 \"R \"", good, cm6.substr(0, 0x10) + "r " + cm6.substr(0x12), "SONG", {}, 203},
        // Inside a track exclusive 80h and up are the event's own marks: 84h ends the message.
        {"84h F7h in the system area", good, cm6.substr(0, 0x85) + "\x84\xF7" + cm6.substr(0x87), "SONG", {}, 203},
        {"80h in the last area that is sent", good, cm6.substr(0, 0x5842) + "\x80" + cm6.substr(0x5843), "SONG", {}, 203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disk.files.clear();
        const std::string rcpName = "SONG.RCP";
        if (!c.rcp.empty()) disk.files[rcpName] = c.rcp;
        if (!c.cm6.empty()) disk.files["SOUND.CM6"] = c.cm6;
        // failure() also checks that the refusal left no file open.
        EXPECT_EQ(failure(c.typed, c.options), c.code);
        if (!c.rcp.empty()) {
            EXPECT_EQ(disk.files[rcpName], c.rcp);
        }
        // The WorkFile is opened last, so a refusal of the song or the CM6 file must come before
        // it exists.
        EXPECT_EQ(disk.files.count("NOZA.RCP"), 0u);
    }
}

// Bytes of 80h and more in the areas that are never sent harm nothing.
TEST_F(InputChecks, HighBytesOutsideTheSentAreasAreKept) {
    std::string cm6 = build::buildCm6Image();
    // The signature takes bytes 0 to 0Ch and the header mark begins at 0Eh, which leaves 0Dh as
    // the one byte between them.
    cm6[0x0D] = '\xFF';  // in the first "?" area, before the header mark
    // This is the byte right after 5842h, where the refusals above show that 80h is not accepted:
    // the two tests together fix the end of the last area sent.
    cm6[0x5843] = '\x84';  // in the last "?" area
    disk.files["SONG.RCP"] = song();
    disk.files["SOUND.CM6"] = cm6;
    EXPECT_EQ(check("SONG").cm6Name, "SOUND.CM6");
}

TEST_F(InputChecks, FailingStepLeavesItsLogOpen) {
    disk.files["SONG.RCP"] = song(std::string(12, ' '));
    EXPECT_EQ(failure("SONG"), 202);
    // The next line indexes from the end; with fewer than two lines the unsigned subtraction would
    // wrap around, so the test has to stop here.
    ASSERT_GE(progress.log.size(), 2u);
    // The name step is logged to its end, with nothing after "FILE_NAME;", and only then is the
    // empty name refused.
    EXPECT_EQ(progress.log[progress.log.size() - 2], "FILE_NAME;");
    EXPECT_EQ(progress.log.back(), sjis("＞処理終了"));

    progress.log.clear();
    EXPECT_EQ(failure("GONE"), 53);
    // A failed open is different: its line, with the completed name, is the last one, and no
    // closing line follows.
    EXPECT_EQ(progress.log.back(), "OPEN_FILE;GONE.RCP");
}

TEST_F(InputChecks, SongNamedLikeTheWorkFileIsRefusedBeforeItIsEmptied) {
    disk.files["NOZA.RCP"] = song();
    disk.files["SOUND.CM6"] = build::buildCm6Image();
    // Both spellings mean the WorkFile: the first once its extension is added, the second although
    // its letters are small. Going on would replace the song by the WorkFile's single zero byte.
    for (const char* typed : {"NOZA", "noza.rcp"}) {
        EXPECT_EQ(failure(typed), 206);
        EXPECT_EQ(disk.files["NOZA.RCP"], song());
    }
}

TEST_F(InputChecks, WorkFileThatCannotBeCreated) {
    disk.files["SONG.RCP"] = song();
    disk.files["SOUND.CM6"] = build::buildCm6Image();
    // Only the WorkFile is affected, so the song and the CM6 file pass their checks first and the
    // log ends at the opening of NOZA.RCP.
    files.writeProtected.insert("NOZA.RCP");
    EXPECT_EQ(failure("SONG"), 70);
    EXPECT_EQ(progress.log.back(), "OPEN_FILE;NOZA.RCP");
}

}  // namespace
}  // namespace noza

namespace noza {
namespace {

// The checks of a set-up file follow the image they are given: its signature's length, its
// header mark, its areas and which of them are sent.
TEST(SetupImages, AFileIsCheckedByItsOwnImage) {
    // The first two columns are an area's offset and length in hexadecimal, so each row starts
    // where the one before ends: 0006 plus 003 is 0009. Areas with "--" in place of an address are
    // not sent. The last row has no length and marks the end, 000Bh.
    constexpr Cm64AreaRow rows[] = {
        {"0000", "004", "--", "--", "--", "SET!"},
        {"0004", "002", "--", "--", "--", "mark"},
        {"0006", "003", "01", "02", "03", "sent"},
        {"0009", "002", "--", "--", "--", "kept"},
        {"000B", "000", "--", "--", "--", "end"},
    };
    // The numbers follow the rows above: a signature of four bytes puts the mark at offset 4. The
    // code in brokenFile is the one a refused file is expected to raise.
    const SetupFormat image{.extension = ".SET",
                            .signature = "SET!",
                            .headerMarkOffset = 4,
                            .headerMark = "MK",
                            .areas = rows,
                            .identity = {1, 2, 3, 4},
                            .arrangement = SetupArrangement::areasInFileOrder,
                            .brokenFile = errorCode::notACm6File,
                            .storedName = StoredSetupName::cm6,
                            .pauseAfterLine = 0,
                            .fileSize = 0,
                            .sourceStretches = {}};
    // fileSize is 0 here, so the size has to come from the area table: its end, 000Bh, is 11. The
    // cases below are laid out for that length, hence the stop if it differs.
    ASSERT_EQ(image.size(), 11u);
    // Gives the code of the error that checkSetupFile raises for these bytes, or 0 if it accepts
    // them.
    const auto code = [&](std::string file) {
        const std::vector<std::uint8_t> bytes(file.begin(), file.end());
        return test::codeOf([&] { checkSetupFile(bytes, "A.SET", image); });
    };
    // In the whole file bytes 0 to 3 are the signature, 4 and 5 the mark, 6 to 8 the area sent and
    // 9 and 10 the area kept back, where FFh is allowed. The size is a minimum: bytes after the
    // eleventh do no harm.
    struct Case {
        const char* what;
        std::string file;
        ErrorCode code;
    } cases[] = {
        {"whole", "SET!MK\x01\x02\x03\xFF\xFF", 0},
        {"more bytes behind the areas", "SET!MK\x01\x02\x03\xFF\xFFmore", 0},
        {"another mark", "SET!MX\x01\x02\x03\x00\x00", errorCode::notACm6File},
        {"a high byte in the area sent", "SET!MK\x01\x82\x03\x00\x00", errorCode::notACm6File},
        {"its last byte high", "SET!MK\x01\x02\x83\x00\x00", errorCode::notACm6File},
        {"the mark's first byte another", "SET!XK\x01\x02\x03\x00\x00", errorCode::notACm6File},
        {"high bytes in an area kept back", "SET!MK\x01\x02\x03\x80\xFF", 0},
        {"the last area cut short", "SET!MK\x01\x02\x03\x00", errorCode::notACm6File},
    };
    for (const Case& c : cases) EXPECT_EQ(code(c.file), c.code) << c.what;
}

// The CM6 file as the conversion knows it: what the documented format says of it.
TEST(SetupImages, TheCm6FileOfTheCm64) {
    EXPECT_EQ(cm6Format.signature, "COME ON MUSIC");
    EXPECT_EQ(cm6Format.extension, ".CM6");
    EXPECT_EQ(cm6Format.headerMarkOffset, 0x0Eu);
    // The mark begins with two NULs, so its length has to be given; without it the view would be
    // empty.
    EXPECT_EQ(cm6Format.headerMark, std::string_view("\0\0R ", 4));
    EXPECT_EQ(cm6Format.size(), 22601u);
    // Comparing the pointers shows that the format uses the shared area table itself and not a
    // copy that could drift from it.
    EXPECT_EQ(cm6Format.areas.data(), Cm64AreaTable.data());
    EXPECT_EQ(std::tuple(cm6Format.identity.maker, cm6Format.identity.device, cm6Format.identity.model,
                         cm6Format.identity.dataSetCommand),
              std::tuple(0x41, 0x10, 0x16, 0x12));
}

}  // namespace
}  // namespace noza
