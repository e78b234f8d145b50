#include "platform/vt_screen.h"

#include "base/error.h"

namespace noza::platform {

namespace {

constexpr std::string_view clearDisplay = "\x1b[0m\x1b[2J";

}  // namespace

VtScreen::VtScreen(Keyboard& keyboard, bool utf8, std::chrono::milliseconds showInterval)
    : ScreenModel(keyboard), keyboard_(keyboard), renderer_(utf8), showInterval_(showInterval) {}

void VtScreen::setDisplayMode() {
    if (!showing_) {
        // The full screens need all 80 x 25 cells and a keyboard; without them the user is
        // sent to log mode by the report of code 5.
        if (!enterDisplay(columns, rows)) raise(errorCode::screensUnavailable);
        showing_ = true;
        renderer_.invalidate();
        changed();
    }
    ScreenModel::setDisplayMode();
}

void VtScreen::leaveDisplay() {
    if (showing_) restoreDisplay();
    showing_ = false;
    ScreenModel::leaveDisplay();
}

void VtScreen::changed() {
    pending_ = true;
    if (std::chrono::steady_clock::now() - lastShown_ >= showInterval_) show();
}

void VtScreen::show() {
    if (!showing_) return;
    if (takeResize()) {
        // A resized display keeps what it likes of the old picture: start from a blank one.
        send(clearDisplay);
        renderer_.invalidate();
        pending_ = true;
    }
    if (!pending_) return;
    send(renderer_.render(*this));
    pending_ = false;
    lastShown_ = std::chrono::steady_clock::now();
}

void VtScreen::clearScreen() {
    ScreenModel::clearScreen();
    changed();
}

void VtScreen::print(std::string_view bytes) {
    ScreenModel::print(bytes);
    changed();
}

void VtScreen::printLine(std::string_view bytes) {
    ScreenModel::printLine(bytes);
    changed();
}

void VtScreen::fillBox(int x1, int y1, int x2, int y2, int entry) {
    ScreenModel::fillBox(x1, y1, x2, y2, entry);
    changed();
}

void VtScreen::drawLine(int x1, int y1, int x2, int y2, int entry) {
    ScreenModel::drawLine(x1, y1, x2, y2, entry);
    changed();
}

void VtScreen::setPalette(int entry, int red, int green, int blue) {
    ScreenModel::setPalette(entry, red, green, blue);
    changed();
}

std::optional<Key> VtScreen::pollKey() {
    show();
    return keyboard_.pollKey();
}

Key VtScreen::waitKeyToLeave() {
    interruptIsAKey(true);
    const Key key = waitKey();
    interruptIsAKey(false);
    return key;
}

Key VtScreen::waitKey() {
    // Polled rather than blocked on, so that a resize during the wait is drawn again at once.
    while (showing_ && !keyboardClosed()) {
        show();
        if (auto key = keyboard_.pollKey()) return *key;
    }
    return keyboard_.waitKey();
}

}  // namespace noza::platform
