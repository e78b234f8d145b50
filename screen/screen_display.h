#pragma once
#include <optional>
#include <string_view>

#include "base/conversion_options.h"
#include "base/progress.h"
#include "base/run_display.h"
#include "screen/progress_screen.h"
#include "screen/screen.h"

namespace noza {

// The run's display on the full screens of a `Screen`: the option screen as the chooser, the
// progress screen as the progress display, her greeting and message on its two message lines
// and the key prompt over its message field. Its keyboard is the screen's, in both output modes.
class ScreenDisplay final : public RunDisplay {
public:
    explicit ScreenDisplay(Screen& screen) : screen_(screen) {}

    void discardWaitingKeys() override;
    ConversionOptions chooseOptions(const ConversionOptions& options, std::string_view chosenCm6) override;
    Progress& openProgress(const ConversionOptions& options) override;
    void showGreeting(std::string_view firstLine, std::string_view secondLine) override;
    void showMessage(std::string_view message) override;
    void closeForReport() override;
    void askKeyToLeave() override;
    void leave() override { screen_.leaveDisplay(); }

private:
    // Blanks the second message line and leaves the cursor at its start in the message colour.
    void clearMessageLine();

    Screen& screen_;
    std::optional<ProgressScreenReport> report_;
    // The colours of the options last chosen or opened with.
    bool lcdColours_ = false;
};

}  // namespace noza
