#include "platform/terminal_screen.h"

#include "base/error.h"
#include "platform/terminal_mode.h"

namespace noza::platform {

namespace {

constexpr std::chrono::milliseconds showInterval{30};
constexpr std::string_view clearTerminal = "\x1b[0m\x1b[2J";

}  // namespace

TerminalScreen::TerminalScreen(TerminalKeyboard& keyboard, bool utf8)
    : ScreenModel(keyboard), terminalKeyboard_(keyboard), renderer_(utf8) {}

TerminalScreen::~TerminalScreen() {
    if (showing_) leaveDisplay();
}

void TerminalScreen::setDisplayMode() {
    if (!showing_) {
        // The full screens need all 80 x 25 cells and a keyboard; without them the user is
        // sent to log mode by the report of code 5.
        if (!terminalMode::canShow(columns, rows) || !terminalMode::enter()) raise(errorCode::screensUnavailable);
        showing_ = true;
        renderer_.invalidate();
        changed();
    }
    ScreenModel::setDisplayMode();
}

void TerminalScreen::leaveDisplay() {
    terminalMode::leave();
    showing_ = false;
    ScreenModel::leaveDisplay();
}

void TerminalScreen::changed() {
    pending_ = true;
    if (std::chrono::steady_clock::now() - lastShown_ >= showInterval) show();
}

void TerminalScreen::show() {
    if (!showing_) return;
    if (terminalMode::takeResize()) {
        // A resized terminal keeps what it likes of the old picture: start from a blank one.
        terminalMode::send(clearTerminal);
        renderer_.invalidate();
        pending_ = true;
    }
    if (!pending_) return;
    terminalMode::send(renderer_.render(*this));
    pending_ = false;
    lastShown_ = std::chrono::steady_clock::now();
}

void TerminalScreen::clearScreen() {
    ScreenModel::clearScreen();
    changed();
}

void TerminalScreen::print(std::string_view bytes) {
    ScreenModel::print(bytes);
    changed();
}

void TerminalScreen::printLine(std::string_view bytes) {
    ScreenModel::printLine(bytes);
    changed();
}

void TerminalScreen::fillBox(int x1, int y1, int x2, int y2, int entry) {
    ScreenModel::fillBox(x1, y1, x2, y2, entry);
    changed();
}

void TerminalScreen::drawLine(int x1, int y1, int x2, int y2, int entry) {
    ScreenModel::drawLine(x1, y1, x2, y2, entry);
    changed();
}

void TerminalScreen::setPalette(int entry, int red, int green, int blue) {
    ScreenModel::setPalette(entry, red, green, blue);
    changed();
}

std::optional<Key> TerminalScreen::pollKey() {
    show();
    return terminalKeyboard_.pollKey();
}

Key TerminalScreen::waitKeyToLeave() {
    terminalMode::interruptIsAKey(true);
    const Key key = waitKey();
    terminalMode::interruptIsAKey(false);
    return key;
}

Key TerminalScreen::waitKey() {
    // Polled rather than blocked on, so that a resize during the wait is drawn again at once.
    while (showing_ && !terminalKeyboard_.closed()) {
        show();
        if (auto key = terminalKeyboard_.pollKey()) return *key;
    }
    return terminalKeyboard_.waitKey();
}

}  // namespace noza::platform
