#include "screen/progress_screen.h"

#include <array>
#include <charconv>
#include <string_view>

#include "screen/full_screen.h"
#include "screen/texts.h"

namespace noza {

namespace {

// The strips: header (split into name and message part), title, RCP, CM6 and work file, the
// track table and the bottom strip for the two message lines.
constexpr std::array progressBars{
    FrameSegment{7, 7, 632, 7},     FrameSegment{632, 7, 632, 392}, FrameSegment{7, 391, 632, 392},
    FrameSegment{7, 7, 7, 392},     FrameSegment{7, 40, 632, 40},   FrameSegment{245, 8, 245, 40},
    FrameSegment{7, 72, 632, 72},   FrameSegment{7, 104, 632, 104}, FrameSegment{7, 136, 632, 136},
    FrameSegment{7, 168, 632, 168}, FrameSegment{7, 344, 632, 344}, endOfSegments,
};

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
    std::string_view text;
};

// After the name line of row 2, in the order they are printed.
constexpr std::array progressLabels{
    FixedText{4, 3, text::progressTitleLabel},
    FixedText{6, 3, text::progressRcpLabel},
    FixedText{8, 3, text::progressCm6Label},
    FixedText{10, 3, text::progressWorkLabel},
    FixedText{12, 3, text::trackTableHeading},
};

constexpr int firstTrackRow = trackRow(1);
constexpr int trackRowCount = 9;
static_assert(trackRow(trackRowCount + 1) == firstTrackRow, "the table reuses its rows from the top");

// The empty row starts three blanks before the track number column.
constexpr int emptyRowColumn = trackColumn::number.column -
                               static_cast<int>(text::emptyTrackRow.size() - text::trackRowReset.size());

}  // namespace

void openProgressScreen(Screen& screen, const ConversionOptions& options) {
    openFullScreen(screen, options);
    drawFrame(screen, progressBars, progressLines);
    printNameLine(screen);
    for (const FixedText& label : progressLabels) {
        screen.locate(label.row, label.column);
        screen.printLine(label.text);
    }
    for (int row = firstTrackRow; row < firstTrackRow + trackRowCount; ++row) {
        screen.locate(row, emptyRowColumn);
        screen.printLine(text::emptyTrackRow);
    }
    // The greeting goes to the two message lines next; the cursor waits at the top meanwhile.
    screen.locate(progressField::messageLine1.row, progressField::messageLine1.column);
    screen.locate(progressField::messageLine2.row, progressField::messageLine2.column);
    screen.locate(1, 1);
}

void showField(Progress& progress, ScreenField field, std::string_view text) {
    progress.showField(field.row, field.column, text);
}

void showTrackField(Progress& progress, int track, TrackColumn column, std::string_view text) {
    progress.showField(trackRow(track), column.column, text);
}

void showTrackStatus(Progress& progress, int track, std::string_view word) {
    showTrackField(progress, track, trackColumn::status, word);
}

void showTrackNumber(Progress& progress, int track) {
    // A song may have up to 255 tracks: a third digit runs into the blanks after the column
    // instead of being cut off.
    std::array<char, 12> digits{'0'};
    char* start = digits.data() + 1;
    char* end = std::to_chars(start, digits.data() + digits.size(), track).ptr;
    if (end - start < trackColumn::number.width) --start;
    showTrackField(progress, track, trackColumn::number,
                   std::string_view(start, static_cast<std::size_t>(end - start)));
}

void resetTrackRow(Progress& progress, int track) {
    showTrackField(progress, track, trackColumn::number, text::trackRowReset);
}

}  // namespace noza
