#pragma once
#include <windows.h>

#include <deque>
#include <optional>

#include "platform/vt_screen.h"
#include "screen/screen.h"

namespace noza::platform {

// Sets the console's output to code page 932 for the whole run, so that the messages and the
// log show as Shift-JIS; the code page it had comes back as the program ends, however it ends.
void useCodePage932();

// The keyboard of the Windows console: its key-down events as keys. The cursor keys, Return
// and Escape go by their virtual-key codes, any other character through code page 932 (one key
// a byte); a key that types nothing (a function key) is a special key of no meaning, and the
// shift keys alone are nothing. Without a console there is never a key waiting and a wait ends
// at once, as if Return had been pressed.
class ConsoleKeyboard final : public Keyboard {
public:
    ConsoleKeyboard();

    // Returns within about 10 ms.
    std::optional<Key> pollKey() override;
    Key waitKey() override;

    bool closed() const { return closed_; }
    // True once after the console's buffer changed its size.
    bool takeResize();

private:
    void readWaiting(DWORD timeoutMs);
    void take(const KEY_EVENT_RECORD& key);

    HANDLE input_;
    bool console_;
    bool closed_ = false;
    bool resized_ = false;
    std::deque<Key> keys_;
};

// The full screens in a Windows 10 (or later) console, which draws the same VT sequences as a
// terminal: frames written as UTF-16, since half blocks do not exist in code page 932.
// Standard input and output must both be the console, its window 80 x 25 or more, and its
// output must take VT sequences. From `setDisplayMode` to `leaveDisplay`, Ctrl-C, Ctrl-Break
// and closing the window put the console back (its modes, code page and normal screen) before
// the program ends.
class WindowsScreen final : public VtScreen {
public:
    explicit WindowsScreen(ConsoleKeyboard& keyboard) : VtScreen(keyboard, true), keyboard_(keyboard) {}
    ~WindowsScreen() override;

protected:
    bool enterDisplay(int columns, int rows) override;
    void restoreDisplay() override;
    void send(std::string_view bytes) override;
    bool takeResize() override;
    void interruptIsAKey(bool on) override;
    bool keyboardClosed() const override { return keyboard_.closed(); }

private:
    ConsoleKeyboard& keyboard_;
    COORD window_{};  // the window's size when last drawn
};

}  // namespace noza::platform
