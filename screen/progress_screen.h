#pragma once
#include <cstdint>
#include <string_view>

#include "base/conversion_options.h"
#include "base/progress.h"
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

// The progress screen's form of the run's progress: every event drawn into its field in
// text colour 7, the log lines let go.
class ProgressScreenReport final : public Progress {
public:
    explicit ProgressScreenReport(Screen& screen) : screen_(screen) {}

    void logLine(std::string_view, std::string_view) override {}
    void fileNamed(RunFile file, std::string_view dosName) override;
    void noCm6File() override;
    void conversionMessage(std::string_view text) override;
    void songTitle(std::string_view title) override;
    void trackOpened(int track) override;
    void trackActivity(int track, TrackActivity activity) override;
    void trackSizeBefore(int track, std::uint32_t size) override;
    void trackSizeAfter(int track, std::uint32_t size) override;
    void trackMemo(int track, std::string_view memo, bool empty) override;
    void setupTrackChosen(int track) override;
    void allTracksDone(int trackCount) override;
    void songRenaming(std::string_view directory, std::string_view song, std::string_view old) override;
    void workFileRenaming(std::string_view directory, std::string_view work, std::string_view song) override;
    void workFileKept(std::string_view line) override;
    // The greeting stands on the two message lines: a rename line that follows it covers all of
    // it, also where it is the shorter (her English greetings often are the longer).
    void greetingShown(std::size_t firstWidth, std::size_t secondWidth);

private:
    void show(ScreenField field, std::string_view text);
    void showTrack(int track, TrackColumn column, std::string_view text);

    Screen& screen_;
    // Where the CM6 strip's text ends: a GSD file is named after it.
    int cm6StripEnd_ = progressField::cm6File.column;
    // Message line 1 tells which track carries the set-up: the rename line that follows it
    // may be shorter, and blanks the rest of the line.
    bool setupLineShown_ = false;
    std::size_t greetingWidths_[2] = {0, 0};
};

}  // namespace noza
