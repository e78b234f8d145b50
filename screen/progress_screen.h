#pragma once
#include <cstdint>
#include <string_view>

#include "frame/conversion_options.h"
#include "frame/progress.h"
#include "screen/full_screen.h"
#include "screen/screen.h"

namespace noza {

// The row of the track table that track n (from 1) uses: nine rows, reused from the top.
constexpr int trackRow(int n) { return 13 + (n - 1) % 9; }

// Draws the progress screen: frame, fixed texts and the empty track table.
void openProgressScreen(Screen& screen, const ConversionOptions& options);

// A field that takes whatever is left of its row: a file name is as long as it is.
constexpr ScreenField toRowEnd(int row, int column) { return {row, column, Screen::columns + 1 - column}; }

// The fields the run fills in screen mode.
namespace progressField {
inline constexpr ScreenField message{2, 33, 46};
inline constexpr ScreenField title{4, 12, 64};
inline constexpr ScreenField rcpFile = toRowEnd(6, 10);
inline constexpr ScreenField cm6File = toRowEnd(8, 10);
inline constexpr ScreenField workFile = toRowEnd(10, 10);
inline constexpr ScreenField messageLine1{23, 3, 76};
inline constexpr ScreenField messageLine2{24, 3, 76};
}  // namespace progressField

// A column of the track table, the same in each of its rows.
struct TrackColumn {
    int column;
    int width;
};

namespace trackColumn {
inline constexpr TrackColumn number{6, 2};
inline constexpr TrackColumn sizeBefore{13, 5};
inline constexpr TrackColumn arrow{19, 2};
inline constexpr TrackColumn sizeAfter{22, 5};
inline constexpr TrackColumn memo{29, 36};
inline constexpr TrackColumn status{67, 12};
}  // namespace trackColumn

// Writes a field of the progress screen through the run's progress reporting.
void showField(Progress& progress, ScreenField field, std::string_view text);

// Writes a column of the row that `track` uses.
void showTrackField(Progress& progress, int track, TrackColumn column, std::string_view text);

// The status word of a track (text::statusSearching and the others, all of one width).
void showTrackStatus(Progress& progress, int track, std::string_view word);

// The track number as at least two decimal digits, "01" for track 1.
void showTrackNumber(Progress& progress, int track);

// Puts a track's row back to the empty row before the track takes it over from an earlier one.
void resetTrackRow(Progress& progress, int track);

}  // namespace noza
