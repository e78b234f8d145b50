#pragma once
#include "platform/terminal_keyboard.h"
#include "platform/vt_screen.h"

namespace noza::platform {

// The full screens on the host's terminal, on its alternate screen.
class TerminalScreen final : public VtScreen {
public:
    TerminalScreen(TerminalKeyboard& keyboard, bool utf8) : VtScreen(keyboard, utf8), terminalKeyboard_(keyboard) {}
    ~TerminalScreen() override;

protected:
    // Fails unless standard input and output are a terminal of `columns` x `rows` or more.
    bool enterDisplay(int columns, int rows) override;
    void restoreDisplay() override;
    void send(std::string_view bytes) override;
    bool takeResize() override;
    void interruptIsAKey(bool on) override;
    bool keyboardClosed() const override { return terminalKeyboard_.closed(); }

private:
    TerminalKeyboard& terminalKeyboard_;
};

}  // namespace noza::platform
