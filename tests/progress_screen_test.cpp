/*
 * Checks what the progress display draws when it opens and what each reported event writes onto
 * it, byte by byte and cell by cell. Every test builds its own opened screen, sends events through
 * the report object, then reads rows, colours or pixels back from the in-memory model, so no test
 * depends on another. Most cases are tables run by parameterised tests, where a row of the table
 * holds the place and the Shift-JIS bytes expected there. One string for the empty track row is
 * the common yardstick: column positions, row resets and untouched rows are all measured against
 * it. Text is counted in bytes, because a two-byte character takes two columns.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "log/texts.h"
#include "frame/texts.h"
#include "screen/progress_screen.h"
#include "screen/texts.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

struct ProgressScreen {
    // The opening picture is drawn here, so a test starts from a finished display and anything it
    // finds changed comes from its own events.
    ProgressScreen() : model(keyboard), progress(model) { openProgressScreen(model, ConversionOptions{}); }
    // Rows and columns count from 1. The length is in bytes, so callers pass the size() of the
    // Shift-JIS text, not its number of characters.
    std::string at(int row, int column, std::size_t length) const {
        return model.text(row, column, static_cast<int>(length));
    }
    // The order of these three members matters: C++ initialises them as declared, the model is
    // built on the keyboard and the report on the model. Moved round, a constructor would be
    // handed an object that does not exist yet.
    test::ScriptedKeyboard keyboard;
    ScreenModel model;
    ProgressScreenReport progress;
};

// Printed from column 3, this puts the number at 6-7, the size before at 13-17, the arrow at
// 19-20, the size after at 22-26, the memo at 29-64 and the status at 67-78: 76 bytes in all.
// \x81\xA8 is the arrow in Shift-JIS, and the blank after it also ends the hex escape.
const std::string emptyRow = "   --     ----h \x81\xA8 ----h  " + std::string(36, '-') + "  " + std::string(12, '-');

struct FixedTextCase {
    int row;
    int column;
    std::string text;  // Shift-JIS
};

// GoogleTest finds this overload by the argument's type and uses it to describe a case. It gives
// the length and place, since raw Shift-JIS bytes would be garbled in a UTF-8 report.
void PrintTo(const FixedTextCase& c, std::ostream* os) {
    *os << c.text.size() << " bytes at row " << c.row << ", column " << c.column;
}

class FixedText : public testing::TestWithParam<FixedTextCase> {};

TEST_P(FixedText, StandsInColourSevenWithNothingBeforeIt) {
    const FixedTextCase& c = GetParam();
    ProgressScreen s;
    EXPECT_EQ(s.at(c.row, c.column, c.text.size()), c.text);
    // Goes through every byte's cell, so both halves of a two-byte character must have the colour.
    for (int column = c.column; column < c.column + static_cast<int>(c.text.size()); ++column)
        EXPECT_EQ(s.model.cell(c.row, column).colour, colourCode::normal) << "column " << column;
    // A byte of 0 is stricter than a blank: it shows that not even a space was printed to the left
    // of the text.
    for (int column = 1; column < c.column; ++column) EXPECT_EQ(s.model.cell(c.row, column).byte, 0);
}

std::vector<FixedTextCase> fixedTextCases() {
    std::vector<FixedTextCase> cases{
        {2, 3, test::sjis("ノザちゃん ばぁじょん０.０９")},
        {4, 3, test::sjis("たいとる")},
        {6, 3, test::sjis("ＲＣＰ ")},
        {8, 3, test::sjis("ＣＭ６ ")},
        {10, 3, test::sjis("ＴＭＰ ")},
        {12, 3, test::sjis("とらっく     おおきさ　                  めも                    じょうたい")},
    };
    // The nine track rows all open with the same text, whichever tracks come to use them later.
    for (int row = 13; row <= 21; ++row) cases.push_back({row, 3, emptyRow});
    return cases;
}

// The row number alone names a case, so two fixed texts on one row would clash as test names.
INSTANTIATE_TEST_SUITE_P(Opening, FixedText, testing::ValuesIn(fixedTextCases()),
                         [](const auto& info) { return "row" + std::to_string(info.param.row); });

// The reset text is written from column 6, the full row from column 3. Dropping the first three
// blanks must therefore give the same bytes, or a reset row would differ from a freshly opened
// one.
TEST(ProgressScreen, ResetRowIsTheEmptyRowFromTheNumberColumn) {
    EXPECT_EQ(std::string(text::emptyTrackRow), emptyRow);
    EXPECT_EQ(std::string(text::trackRowReset), emptyRow.substr(3));
}

TEST(ProgressScreen, OpeningLeavesTheCursorHomeAndNoOtherText) {
    ProgressScreen s;
    EXPECT_EQ(s.model.cursorRow(), 1);
    EXPECT_EQ(s.model.cursorColumn(), 1);
    EXPECT_EQ(s.model.textColour(), colourCode::normal);
    // These are the rows of the 25 that hold no opening text. The bars and lines are pixels, not
    // characters, so they do not show up here.
    for (int row : {1, 3, 5, 7, 9, 11, 22, 23, 24, 25})
        EXPECT_EQ(s.at(row, 1, Screen::columns), std::string(Screen::columns, ' ')) << "row " << row;
}

struct PixelCase {
    int x, y, entry;
};

void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << "pixel " << c.x << "," << c.y << " in entry " << c.entry;
}

class ProgressFrame : public testing::TestWithParam<PixelCase> {};

// Samples single points. Entries 1 and 3 are looked for on bars and lines, while the two points in
// entry 4 lie between them: 320,88 is midway between the samples at y 72 and 104, so a bar drawn
// too thick would be noticed.
TEST_P(ProgressFrame, HasItsBarsAndLines) {
    ProgressScreen s;
    EXPECT_EQ(s.model.pixel(GetParam().x, GetParam().y), GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, ProgressFrame,
    testing::Values(PixelCase{320, 72, 1}, PixelCase{320, 104, 1}, PixelCase{320, 136, 1}, PixelCase{320, 168, 1},
                    PixelCase{245, 24, 1}, PixelCase{7, 200, 1}, PixelCase{632, 200, 1}, PixelCase{320, 392, 1},
                    PixelCase{98, 20, 3}, PixelCase{82, 50, 3}, PixelCase{66, 90, 3}, PixelCase{300, 176, 3},
                    PixelCase{300, 192, 3}, PixelCase{300, 336, 3}, PixelCase{86, 250, 3}, PixelCase{215, 250, 3},
                    PixelCase{519, 250, 3}, PixelCase{320, 88, 4}, PixelCase{300, 260, 4}),
    [](const auto& info) { return "x" + std::to_string(info.param.x) + "y" + std::to_string(info.param.y); });

// Each column constant finds its own part of the empty row.
struct ColumnCase {
    // Also becomes the test's name, so it must be unique and made of letters, digits or
    // underscores only.
    const char* name;
    TrackColumn column;
    std::string emptyText;
};

void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << c.name << " column " << c.column.column << ", width " << c.column.width;
}

class TrackColumns : public testing::TestWithParam<ColumnCase> {};

TEST_P(TrackColumns, LineUpWithTheEmptyRow) {
    const ColumnCase& c = GetParam();
    // Stops the case at once on a mismatch, because the checks below use the text's size and the
    // column's width as the same number.
    ASSERT_EQ(c.emptyText.size(), static_cast<std::size_t>(c.column.width));
    ProgressScreen s;
    for (int row = trackRow(1); row <= trackRow(9); ++row) {
        EXPECT_EQ(s.at(row, c.column.column, c.emptyText.size()), c.emptyText) << "row " << row;
        // The cell after each field must be blank. For the number that is column 8, for the status
        // column 79, one past the end of the row's text.
        EXPECT_EQ(s.at(row, c.column.column + c.column.width, 1), " ");
    }
}

INSTANTIATE_TEST_SUITE_P(Columns, TrackColumns,
                         testing::Values(ColumnCase{"number", trackColumn::number, "--"},
                                         ColumnCase{"sizeBefore", trackColumn::sizeBefore, "----h"},
                                         ColumnCase{"arrow", trackColumn::arrow, "\x81\xA8"},
                                         ColumnCase{"sizeAfter", trackColumn::sizeAfter, "----h"},
                                         ColumnCase{"memo", trackColumn::memo, std::string(36, '-')},
                                         ColumnCase{"status", trackColumn::status, std::string(12, '-')}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each event lands in its field, in colour 7 whatever colour was set before.
struct FieldCase {
    const char* name;
    // Takes the Progress interface, so a case can send several events in a row where the result
    // depends on what came before.
    std::function<void(Progress&)> report;
    int row, column;
    std::string text;  // Shift-JIS
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name << " at row " << c.row << ", column " << c.column;
}

class Fields : public testing::TestWithParam<FieldCase> {};

TEST_P(Fields, AreWrittenAtTheirPlaceInColourSeven) {
    const FieldCase& c = GetParam();
    ProgressScreen s;
    // Sets another colour first, so a report that merely kept the current one would fail.
    s.model.setTextColour(colourCode::cursorAnswer);
    c.report(s.progress);
    EXPECT_EQ(s.at(c.row, c.column, c.text.size()), c.text);
    EXPECT_EQ(s.model.cell(c.row, c.column).colour, colourCode::normal);
    // The last byte stands at column + size - 1, hence the -1: a field may end exactly in the last
    // column.
    EXPECT_LE(c.column + static_cast<int>(c.text.size()) - 1, Screen::columns) << "the field stays on its row";
}

// Two two-byte characters and a one-byte one make five bytes, so a count of characters instead of
// bytes would go wrong.
const std::string twoByte = test::sjis("ＡＢ") + "C";

// The size before ends at column 17 and grows leftwards: 12345678h starts at 9. The size after
// starts at 22 until it would reach the memo at 29; 1234567h then starts at 21, and FFFFFFFFh at
// 20 with the arrow pushed from 19 to 18. allTracksDone writes on the row after the given track's,
// so track 3 gives row 16 and track 18 wraps round to row 13.
INSTANTIATE_TEST_SUITE_P(
    Progress, Fields,
    testing::Values(
        FieldCase{"message", [](Progress& p) { p.conversionMessage(twoByte); }, 2, 33, twoByte},
        FieldCase{"title", [](Progress& p) { p.songTitle(twoByte); }, 4, 12, twoByte},
        FieldCase{"song", [](Progress& p) { p.fileNamed(RunFile::song, "A\\SONG.RCP"); }, 6, 10,
                  "A\\SONG.RCP" + test::sjis("だね。")},
        FieldCase{"cm6", [](Progress& p) { p.fileNamed(RunFile::cm6, "SOUND.CM6"); }, 8, 10,
                  "SOUND.CM6" + test::sjis("だよ。")},
        FieldCase{"noCm6", [](Progress& p) { p.noCm6File(); }, 8, 10, test::sjis("つかわないんだよぉ。")},
        // A GSD file on the CM6 strip, after what it shows: the CM6 file, or that there is none.
        FieldCase{"gsd", [](Progress& p) { p.fileNamed(RunFile::cm6, "SOUND.CM6"); p.fileNamed(RunFile::gsd, "PIANO.GSD"); },
                  8, 10, "SOUND.CM6" + test::sjis("だよ。　ＧＳＤは ") + "PIANO.GSD" + test::sjis("だよ。")},
        FieldCase{"gsdAlone", [](Progress& p) { p.noCm6File(); p.fileNamed(RunFile::gsd, "PIANO.GSD"); }, 8, 10,
                  test::sjis("つかわないんだよぉ。　ＧＳＤは ") + "PIANO.GSD" + test::sjis("だよ。")},
        FieldCase{"work", [](Progress& p) { p.fileNamed(RunFile::work, "NOZA.RCP"); }, 10, 10,
                  "NOZA.RCP" + test::sjis("だからね。")},
        // The renames show the names without their directory.
        FieldCase{"songRenaming", [](Progress& p) { p.songRenaming("A:\\SONGS\\", "A:\\SONGS\\TUNE.RCP", "A:\\SONGS\\TUNE.OLD"); },
                  23, 3, test::sjis("ＲＣＰファイルの名前はね、TUNE.RCPからTUNE.OLDにしちゃうよ。")},
        FieldCase{"workFileRenaming", [](Progress& p) { p.workFileRenaming("A:\\SONGS\\", "A:\\SONGS\\NOZA.RCP", "A:\\SONGS\\TUNE.RCP"); },
                  24, 3, test::sjis("作業用ファイルの名前をね、NOZA.RCPからTUNE.RCPにしちゃうからね。")},
        FieldCase{"sizes", [](Progress& p) { p.trackSizeBefore(3, 0x980); p.trackSizeAfter(3, 0x998); }, 15, 13,
                  "0980h \x81\xA8 0998h"},
        // Sizes of more than four digits: the one before grows to the left, the one after to the right.
        FieldCase{"widerSizes", [](Progress& p) { p.trackSizeBefore(3, 0x12345678); p.trackSizeAfter(3, 0x1CA80); },
                  15, 9, "12345678h \x81\xA8 1CA80h"},
        // Wider still, the size after moves to the left, the arrow with it, and the memo keeps its place.
        FieldCase{"sevenDigitsAfter",
                  [](Progress& p) { p.trackMemo(3, "BASS", false); p.trackSizeBefore(3, 0x980); p.trackSizeAfter(3, 0x1234567); },
                  15, 13, "0980h \x81\xA8" "1234567hBASS"},
        FieldCase{"widestSizes",
                  [](Progress& p) { p.trackMemo(3, "BASS", false); p.trackSizeBefore(3, 0xFFFFFFFF); p.trackSizeAfter(3, 0xFFFFFFFF); },
                  15, 9, "FFFFFFFFh\x81\xA8" "FFFFFFFFhBASS"},
        FieldCase{"memo", [](Progress& p) { p.trackMemo(2, "BASS", false); }, 14, 29, "BASS"},
        // An empty track without a memo of its own says so; one with a memo shows it.
        FieldCase{"emptyTrack", [](Progress& p) { p.trackMemo(4, std::string(36, ' '), true); }, 16, 29,
                  test::sjis("このとらっくにはでぇたぁがないよぉ…")},
        FieldCase{"emptyTrackWithMemo", [](Progress& p) { p.trackMemo(4, "NOTHING HERE", true); }, 16, 29,
                  "NOTHING HERE"},
        FieldCase{"setupTrack", [](Progress& p) { p.setupTrackChosen(18); }, 23, 3,
                  test::sjis("とらっく１がいっぱいだから、せっとあっぷはとらっく18にいれちゃうね。")},
        FieldCase{"allDone", [](Progress& p) { p.allTracksDone(3); }, 16, 67, test::sjis("おわったよぉ")},
        FieldCase{"allDoneAfterTheLastRow", [](Progress& p) { p.allTracksDone(18); }, 13, 67, test::sjis("おわったよぉ")}),
    [](const auto& info) { return std::string(info.param.name); });

// The rename comes first to put text on row 24; without it the blank row would prove nothing.
TEST(ProgressFields, TheKeptWorkFileLineBlanksTheSecondMessageLine) {
    ProgressScreen s;
    s.progress.workFileRenaming("", "NOZA.RCP", "SONG.RCP");
    s.progress.workFileKept(twoByte);
    EXPECT_EQ(s.at(23, 3, twoByte.size()), twoByte);
    EXPECT_EQ(s.at(24, 3, 76), std::string(76, ' '));
}

// The line that tells which track carries the set-up covers the whole greeting line, and a
// shorter rename line after it leaves nothing of it behind.
TEST(ProgressFields, TheSetUpTrackLineTakesTheWholeFirstMessageLine) {
    ProgressScreen s;
    s.model.locate(23, 3);
    // Fills columns 3 to 78 with a visible letter, so any cell the next line fails to cover shows
    // up.
    s.model.print(std::string(76, 'x'));
    s.progress.setupTrackChosen(255);
    const std::string line = test::sjis("とらっく１がいっぱいだから、せっとあっぷはとらっく255にいれちゃうね。");
    EXPECT_EQ(s.at(23, 3, 76), line + std::string(76 - line.size(), ' '));
    // The rename line is 54 bytes, so 22 blanks must wipe the end of the set-up line.
    s.progress.songRenaming("A:\\", "A:\\B.RCP", "A:\\B.OLD");
    const std::string rename = test::sjis("ＲＣＰファイルの名前はね、B.RCPからB.OLDにしちゃうよ。");
    EXPECT_EQ(s.at(23, 3, 76), rename + std::string(76 - rename.size(), ' '));
}

TEST(ProgressFields, LogLinesAreNotShown) {
    ProgressScreen s;
    s.progress.logLine("SHOULD NOT", "SHOW");
    // Searches whole rows, because the text could turn up anywhere.
    for (int row = 1; row <= Screen::rows; ++row)
        EXPECT_EQ(s.at(row, 1, Screen::columns).find("SHOULD"), std::string::npos) << "row " << row;
}

TEST(ProgressFields, WidthsHoldWhatIsWrittenIntoThem) {
    // The key prompt's trailing blanks cover the whole waiting message.
    EXPECT_EQ(text::keyPromptLine.size(), static_cast<std::size_t>(progressField::message.width));
    // Strictly shorter, so the prompt printed over the waiting message leaves none of it standing.
    EXPECT_LT(text::waitingMessage.size(), text::keyPromptLine.size());
    EXPECT_EQ(text::emptyTrackMemo.size(), static_cast<std::size_t>(trackColumn::memo.width));
    EXPECT_LE(text::workFileKeptLine.size(), static_cast<std::size_t>(progressField::messageLine1.width));
}

// Status words are written over each other with no blanking between, so all must be exactly as
// wide as the column: 12 bytes, or six two-byte characters.
TEST(ProgressFields, EveryStatusWordCoversTheOneBefore) {
    for (std::string_view word : {text::statusSearching, text::statusFound, text::statusTempo, text::statusGsSetup,
                                  text::statusCm64Reset, text::statusLaBank, text::statusCm6, text::statusRests,
                                  text::statusCopying, text::statusDone})
        EXPECT_EQ(word.size(), static_cast<std::size_t>(trackColumn::status.width));
}

struct TrackCase {
    int track;
    int row;
    // Padded to two digits, but three where the track needs them: 255 runs on into column 8, which
    // is blank in the empty row.
    std::string number;
};

void PrintTo(const TrackCase& c, std::ostream* os) { *os << "track " << c.track << " on row " << c.row; }

// The plain tests named TrackRows further down do not use this class; the cases here run under the
// name Tracks/TrackRows.
class TrackRows : public testing::TestWithParam<TrackCase> {};

TEST_P(TrackRows, TakeTheirRowAndNumber) {
    const TrackCase& c = GetParam();
    // Nine rows are shared in turn, row = 13 + (track - 1) % 9: track 19 is back on 13, and 255
    // gives 254 % 9 = 2, so row 15.
    EXPECT_EQ(trackRow(c.track), c.row);
    ProgressScreen s;
    s.progress.trackOpened(c.track);
    s.progress.trackActivity(c.track, TrackActivity::copying);
    EXPECT_EQ(s.at(c.row, trackColumn::number.column, c.number.size()), c.number);
    EXPECT_EQ(s.at(c.row, trackColumn::status.column, text::statusCopying.size()), text::statusCopying);
    // No other row changed.
    for (int row = trackRow(1); row <= trackRow(9); ++row) {
        if (row == c.row) continue;
        EXPECT_EQ(s.at(row, 3, emptyRow.size()), emptyRow) << "row " << row;
    }
}

TEST(TrackRows, EveryActivityHasItsWord) {
    const std::pair<TrackActivity, const char*> words[] = {
        {TrackActivity::searching, "さがしてるよ"}, {TrackActivity::found, "みつけたよっ"},
        {TrackActivity::tempo, "てんぽだよっ"},     {TrackActivity::gsSetup, "ＧＳだからね"},
        {TrackActivity::cm64Reset, "ＬＡとＰＣＭ"}, {TrackActivity::laBank, "ＧＳのＬＡっ"},
        {TrackActivity::cm6, "ＣＭ６だよっ"},       {TrackActivity::rests, "きゅうふだよ"},
        {TrackActivity::copying, "かいてるよっ"},   {TrackActivity::done, "おわったよぉ"}};
    ProgressScreen s;
    // All the words go to one row of one screen, so each also has to cover the word before it.
    for (const auto& [activity, word] : words) {
        s.progress.trackActivity(5, activity);
        EXPECT_EQ(s.at(trackRow(5), trackColumn::status.column, 12), test::sjis(word));
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackRows,
                         testing::Values(TrackCase{1, 13, "01"}, TrackCase{9, 21, "09"}, TrackCase{10, 13, "10"},
                                         TrackCase{18, 21, "18"}, TrackCase{19, 13, "19"},
                                         TrackCase{36, 21, "36"}, TrackCase{255, 15, "255"}),
                         [](const auto& info) { return "track" + std::to_string(info.param.track); });

TEST(TrackRows, ResetBringsBackTheEmptyRow) {
    ProgressScreen s;
    s.progress.trackOpened(2);
    s.progress.trackSizeBefore(2, 0xA30);
    s.progress.trackMemo(2, "", true);
    s.progress.trackActivity(2, TrackActivity::done);
    // Makes sure the row really was filled; otherwise the check after the reset could pass without
    // any reset.
    ASSERT_NE(s.at(14, 3, emptyRow.size()), emptyRow);
    // Track 11 takes over track 2's row: the row is empty again but for the new number.
    s.progress.trackOpened(11);
    // Three blanks and the two digits replace the first five bytes of the empty row; the rest,
    // from column 8 on, must be as at the opening.
    EXPECT_EQ(s.at(14, 3, emptyRow.size()), "   11" + emptyRow.substr(5));
}

}  // namespace
}  // namespace noza
