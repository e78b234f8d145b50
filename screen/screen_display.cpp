/*
 * Runs the full screens of a conversion: the option screen, the progress screen with its report,
 * the message lines, and the return to the host's normal screen. The colour choice of the latest
 * options is kept here, and error lines and the key prompt take their colour from it. Messages and
 * prompts are placed by the progress screen's fields, so they fit its frame.
 */
#include "screen/screen_display.h"

#include <string>

#include "screen/option_screen.h"
#include "screen/texts.h"

namespace noza {

void ScreenDisplay::discardWaitingKeys() {
    // Keys typed ahead would otherwise answer the next wait.
    while (screen_.pollKey()) {
    }
}

ConversionOptions ScreenDisplay::chooseOptions(const ConversionOptions& options, std::string_view chosenCm6) {
    ConversionOptions chosen = options;
    runOptionScreen(screen_, chosen, chosenCm6);
    lcdColours_ = chosen.lcdColours;
    return chosen;
}

// The returned reference lasts until the next call, which replaces the report.
Progress& ScreenDisplay::openProgress(const ConversionOptions& options) {
    lcdColours_ = options.lcdColours;
    openProgressScreen(screen_, options);
    // Every song of a folder starts from a report that has shown nothing yet.
    return report_.emplace(screen_);
}

void ScreenDisplay::showGreeting(std::string_view firstLine, std::string_view secondLine) {
    screen_.locate(progressField::messageLine1.row, progressField::messageLine1.column);
    screen_.print(firstLine);
    screen_.locate(progressField::messageLine2.row, progressField::messageLine2.column);
    screen_.print(secondLine);
    // Without these widths a shorter rename line would leave the greeting's tail standing.
    if (report_) report_->greetingShown(firstLine.size(), secondLine.size());
}

// Leaves the cursor at the line's start and the error colour set: the caller can print at once,
// but must restore the colour.
void ScreenDisplay::clearMessageLine() {
    constexpr ScreenField line = progressField::messageLine2;
    screen_.locate(line.row, line.column);
    // All but the line's last cell, as ever.
    screen_.print(std::string(static_cast<std::size_t>(line.width - 1), ' '));
    screen_.locate(line.row, line.column);
    screen_.setTextColour(lcdColours_ ? colourCode::errorLineLcd : colourCode::errorLine);
}

void ScreenDisplay::showMessage(std::string_view message) {
    clearMessageLine();
    screen_.print(message);
    screen_.setTextColour(colourCode::normal);
}

void ScreenDisplay::closeForReport() {
    // The message line is emptied first, as for a message.
    clearMessageLine();
    screen_.setTextColour(colourCode::normal, 0);
    screen_.clearScreen();
    screen_.leaveDisplay();
}

// The prompt stands on row 2, so a message on row 24 stays readable during the wait.
void ScreenDisplay::askKeyToLeave() {
    screen_.locate(progressField::message.row, progressField::message.column);
    screen_.setTextColour(lcdColours_ ? colourCode::keyPromptLcd : colourCode::keyPrompt);
    screen_.print(text::keyPromptLine);
    screen_.setTextColour(colourCode::normal);
    screen_.waitKeyToLeave();
    screen_.clearScreen();
    screen_.leaveDisplay();
}

}  // namespace noza
