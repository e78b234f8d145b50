#include "screen/progress_screen.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "base/number_text.h"

#include "screen/full_screen.h"
#include "screen/texts.h"

namespace noza {

namespace {

// The outer bars, then the strips of the title, the RCP, CM6 and work file, the track table
// and the bottom strip for the two message lines.
constexpr auto progressBars =
    fullScreenBars(std::array{FrameSegment{7, 72, 632, 72}, FrameSegment{7, 104, 632, 104}, FrameSegment{7, 136, 632, 136},
                              FrameSegment{7, 168, 632, 168}, FrameSegment{7, 344, 632, 344}});

// A short line after each label, then the grid of the track table: top, under the heading,
// bottom, and after the number, the sizes and the memo.
constexpr std::array progressLines{
    FrameSegment{98, 13, 98, 34},     FrameSegment{82, 46, 82, 66},     FrameSegment{66, 78, 66, 98},
    FrameSegment{66, 110, 66, 130},   FrameSegment{66, 142, 66, 162},   FrameSegment{13, 176, 626, 176},
    FrameSegment{13, 192, 626, 192},  FrameSegment{13, 336, 626, 336},  FrameSegment{86, 176, 86, 336},
    FrameSegment{215, 176, 215, 336}, FrameSegment{519, 176, 519, 336}, endOfSegments,
};

struct FixedText {
    int row;
    int column;
    const std::string_view* text;  // the text variable of the language in use
};

// After the name line of row 2, in the order they are printed.
constexpr std::array progressLabels{
    FixedText{4, 3, &text::progressTitleLabel},
    FixedText{6, 3, &text::progressRcpLabel},
    FixedText{8, 3, &text::progressCm6Label},
    FixedText{10, 3, &text::progressWorkLabel},
    FixedText{12, 3, &text::trackTableHeading},
};

constexpr int firstTrackRow = trackRow(1);
constexpr int trackRowCount = 9;
static_assert(trackRow(trackRowCount + 1) == firstTrackRow, "the table reuses its rows from the top");

// The empty row starts three blanks before the track number column.
int emptyRowColumn() {
    return trackColumn::number.column - static_cast<int>(text::emptyTrackRow.size() - text::trackRowReset.size());
}

// The text with blanks to the end of the field, so that nothing of what stood there before stays.
std::string wholeField(std::string text, ScreenField field) {
    if (text.size() < static_cast<std::size_t>(field.width)) text.resize(static_cast<std::size_t>(field.width), ' ');
    return text;
}

// A line padded with blanks to at least `width` (a Shift-JIS text is as wide as its bytes).
std::string coveringAtLeast(std::string line, std::size_t width) {
    if (line.size() < width) line.resize(width, ' ');
    return line;
}

}  // namespace

void openProgressScreen(Screen& screen, const ConversionOptions& options) {
    openFullScreen(screen, options);
    drawFrame(screen, progressBars, progressLines);
    printNameLine(screen);
    for (const FixedText& label : progressLabels) {
        screen.locate(label.row, label.column);
        screen.printLine(*label.text);
    }
    for (int row = firstTrackRow; row < firstTrackRow + trackRowCount; ++row) {
        screen.locate(row, emptyRowColumn());
        screen.printLine(text::emptyTrackRow);
    }
    // The greeting goes to the two message lines next; the cursor waits at the top meanwhile.
    screen.locate(progressField::messageLine1.row, progressField::messageLine1.column);
    screen.locate(progressField::messageLine2.row, progressField::messageLine2.column);
    screen.locate(1, 1);
}

void ProgressScreenReport::show(ScreenField field, std::string_view text) {
    screen_.setTextColour(colourCode::normal);
    screen_.locate(field.row, field.column);
    screen_.print(text);
}

void ProgressScreenReport::showTrack(int track, TrackColumn column, std::string_view text) {
    show({trackRow(track), column.column, column.width}, text);
}

void ProgressScreenReport::fileNamed(RunFile file, std::string_view dosName) {
    struct Strip {
        ScreenField field;
        const std::string_view* closing;
    };
    static constexpr std::array<Strip, 3> strips{Strip{progressField::rcpFile, &text::rcpNameClosing},
                                                 Strip{progressField::cm6File, &text::cm6NameClosing},
                                                 Strip{progressField::workFile, &text::workNameClosing}};
    if (file == RunFile::gsd) {
        // On the CM6 strip, after what it shows (a Shift-JIS text is as wide as its bytes).
        const std::string shown = std::string(text::gsdNameOpening) + std::string(dosName) + std::string(text::gsdNameClosing);
        show({progressField::cm6File.row, cm6StripEnd_, Screen::columns + 1 - cm6StripEnd_}, shown);
    } else {
        const Strip& strip = strips[static_cast<std::size_t>(file)];
        const std::string shown = std::string(dosName) + std::string(*strip.closing);
        show(strip.field, shown);
        if (file == RunFile::cm6) cm6StripEnd_ = strip.field.column + static_cast<int>(shown.size());
    }
    screen_.showNow();  // the file is opened next, on a disk that may be slow
}

void ProgressScreenReport::noCm6File() {
    show(progressField::cm6File, text::noCm6File);
    cm6StripEnd_ = progressField::cm6File.column + static_cast<int>(text::noCm6File.size());
}

void ProgressScreenReport::conversionMessage(std::string_view text) { show(progressField::message, text); }

void ProgressScreenReport::songTitle(std::string_view title) { show(progressField::title, title); }

void ProgressScreenReport::trackOpened(int track) {
    // Track 1 finds the table empty; every later track first puts its row back to the empty
    // row, since the nine rows are taken over again from the top.
    if (track > 1) showTrack(track, trackColumn::number, text::trackRowReset);
    // A song may have up to 255 tracks: a third digit runs into the blanks after the column
    // instead of being cut off.
    std::array<char, 12> digits{'0'};
    char* start = digits.data() + 1;
    char* end = std::to_chars(start, digits.data() + digits.size(), track).ptr;
    if (end - start < trackColumn::number.width) --start;
    showTrack(track, trackColumn::number, std::string_view(start, static_cast<std::size_t>(end - start)));
}

void ProgressScreenReport::trackActivity(int track, TrackActivity activity) {
    // In the order of TrackActivity.
    static constexpr std::array<const std::string_view*, 11> words{
        &text::statusSearching, &text::statusFound, &text::statusTempo,   &text::statusGsSetup,
        &text::statusCm64Reset, &text::statusLaBank, &text::statusCm6,    &text::statusGsd,
        &text::statusRests,     &text::statusCopying, &text::statusDone};
    showTrack(track, trackColumn::status, *words[static_cast<std::size_t>(activity)]);
}

// A size takes four digits and as many more as it needs (RCP 3.0's sizes have 32 bits): the size
// before grows to the left, into the blanks after the track number, and the size after to the
// right, into the blanks before the memo, and where they are too few, to the left with the arrow
// before it, so that the memo keeps its column: FFFFFFFFh→FFFFFFFFh fills the room exactly.
void ProgressScreenReport::trackSizeBefore(int track, std::uint32_t size) {
    const std::string text = hexAtLeast(size, 4);
    const int wider = static_cast<int>(text.size()) - trackColumn::sizeBefore.width;
    const TrackColumn column = trackColumn::sizeBefore;
    showTrack(track, {column.column - (wider > 0 ? wider : 0), column.width}, text);
}

void ProgressScreenReport::trackSizeAfter(int track, std::uint32_t size) {
    const std::string text = hexAtLeast(size, 4);
    const int start = std::min(trackColumn::sizeAfter.column, trackColumn::memo.column - static_cast<int>(text.size()));
    const TrackColumn arrow = trackColumn::arrow;
    if (start < arrow.column + arrow.width) showTrack(track, {start - arrow.width, arrow.width}, text::sizeArrow);
    showTrack(track, {start, trackColumn::sizeAfter.width}, text);
}

void ProgressScreenReport::trackMemo(int track, std::string_view memo, bool empty) {
    const bool blank = memo.find_first_not_of(' ') == std::string_view::npos;
    showTrack(track, trackColumn::memo, empty && blank ? text::emptyTrackMemo : memo);
}

void ProgressScreenReport::setupTrackChosen(int track) {
    // Over the first greeting line, all of it.
    show(progressField::messageLine1,
         wholeField(std::string(text::setupTrackOpening) + std::to_string(track) + std::string(text::setupTrackClosing),
                    progressField::messageLine1));
    setupLineShown_ = true;
}

void ProgressScreenReport::allTracksDone(int trackCount) {
    // The row after the last track's row: there the table shows that all is done.
    trackActivity(trackCount + 1, TrackActivity::done);
}

namespace {

// A rename's message line: the opening, the two names without their directory, the closing.
std::string renameLine(std::string_view opening, std::string_view directory, std::string_view from,
                       std::string_view to, std::string_view closing) {
    return std::string(opening) + std::string(from.substr(directory.size())) + std::string(text::renameFrom) +
           std::string(to.substr(directory.size())) + std::string(closing);
}

}  // namespace

void ProgressScreenReport::greetingShown(std::size_t firstWidth, std::size_t secondWidth) {
    greetingWidths_[0] = firstWidth;
    greetingWidths_[1] = secondWidth;
}

void ProgressScreenReport::songRenaming(std::string_view directory, std::string_view song, std::string_view old) {
    const std::string line = renameLine(text::renameSourceOpening, directory, song, old, text::renameSourceClosing);
    show(progressField::messageLine1,
         setupLineShown_ ? wholeField(line, progressField::messageLine1) : coveringAtLeast(line, greetingWidths_[0]));
    screen_.showNow();
}

void ProgressScreenReport::workFileRenaming(std::string_view directory, std::string_view work,
                                            std::string_view song) {
    show(progressField::messageLine2,
         coveringAtLeast(renameLine(text::renameWorkOpening, directory, work, song, text::renameWorkClosing),
                         greetingWidths_[1]));
    screen_.showNow();  // the converted song goes to the disk before it takes the song's name
}

void ProgressScreenReport::workFileKept(std::string_view line) {
    show(progressField::messageLine2, wholeField("", progressField::messageLine2));
    show(progressField::messageLine1, line);
}

}  // namespace noza
