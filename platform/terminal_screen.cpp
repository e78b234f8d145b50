/*
 * Passes the display steps of the full screens on to terminalMode.
 */
#include "platform/terminal_screen.h"

#include "platform/terminal_mode.h"

namespace noza::platform {

TerminalScreen::~TerminalScreen() {
    // Must happen here: once the base destructor runs, the call to restoreDisplay no longer
    // reaches this class.
    if (showing()) leaveDisplay();
}

bool TerminalScreen::enterDisplay(int columns, int rows) { return terminalMode::canShow(columns, rows) && terminalMode::enter(); }

void TerminalScreen::restoreDisplay() { terminalMode::leave(); }

void TerminalScreen::send(std::string_view bytes) { terminalMode::send(bytes); }

bool TerminalScreen::takeResize() { return terminalMode::takeResize(); }

void TerminalScreen::interruptIsAKey(bool on) { terminalMode::interruptIsAKey(on); }

}  // namespace noza::platform
