#pragma once
#include <string_view>

#include "base/conversion_options.h"
#include "base/progress.h"

namespace noza {

// What a host shows of a run besides its console: the option chooser before the conversion,
// the progress display during it, and her greeting, her message and the prompt to leave on
// that display. The run sequence says what happens and when; the display alone knows where
// and how it is shown (the terminal's full screens, the page's canvas, a window). A run in log
// mode asks it for nothing but to let go of the keys pressed meanwhile.
class RunDisplay {
public:
    virtual ~RunDisplay() = default;

    // Keys pressed while the run went on are let go, so that none of them answers a prompt.
    virtual void discardWaitingKeys() {}

    // Lets the user choose the options the run starts with. `chosenCm6`, when given, is the CM6
    // file named on the command line. Returns the options chosen, or `options` unchanged for a
    // host without a chooser.
    virtual ConversionOptions chooseOptions(const ConversionOptions& options, std::string_view /*chosenCm6*/) {
        return options;
    }

    // Opens the progress display of a run with `options`. The stages report to what it returns
    // until the run ends; it stays the display's own.
    virtual Progress& openProgress(const ConversionOptions& options) = 0;

    // Her greeting on the open progress display, its two lines.
    virtual void showGreeting(std::string_view firstLine, std::string_view secondLine) = 0;

    // Her message for the error that ended the run, on the open display.
    virtual void showMessage(std::string_view message) = 0;

    // The run ended on an error she has no message for: the display closes, for the report
    // that the console shows instead.
    virtual void closeForReport() = 0;

    // Asks for the key that ends the run, waits for it, and closes the display.
    virtual void askKeyToLeave() = 0;

    // Gives the host's normal screen back at once, whatever is open: /E ends the run with the
    // raw error, for the host's own handling.
    virtual void leave() {}
};

}  // namespace noza
