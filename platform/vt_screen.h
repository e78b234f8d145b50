#pragma once
#include <chrono>
#include <optional>
#include <string_view>

#include "platform/terminal_renderer.h"
#include "screen/screen_model.h"

namespace noza::platform {

// The full screens on a display that draws VT sequences (a POSIX terminal, a Windows console):
// the model as every Screen operation leaves it, shown from `setDisplayMode` to
// `leaveDisplay`. Drawing is shown as it happens (at most every `showInterval`, so that a
// frame of many boxes goes out in a few batches), and always complete before a key is read.
// What differs between hosts (setting the display up, writing to it, its keyboard) is left to
// the host's subclass.
class VtScreen : public ScreenModel {
public:
    static constexpr std::chrono::milliseconds defaultShowInterval{30};

    VtScreen(Keyboard& keyboard, bool utf8, std::chrono::milliseconds showInterval = defaultShowInterval);
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    // Fails with code 5 when the host cannot show the full screens.
    void setDisplayMode() override;
    void clearScreen() override;
    void print(std::string_view bytes) override;
    void printLine(std::string_view bytes) override;
    void fillBox(int x1, int y1, int x2, int y2, int entry) override;
    void drawLine(int x1, int y1, int x2, int y2, int entry) override;
    void setPalette(int entry, int red, int green, int blue) override;
    void showNow() override { show(); }
    std::optional<Key> pollKey() override;
    // Ctrl-C is a key here: the last prompt asks only for a way out.
    Key waitKeyToLeave() override;
    Key waitKey() override;
    void leaveDisplay() override;

    bool showing() const { return showing_; }

protected:
    // Sets the display up for the full screens of `columns` x `rows` cells; false when it
    // cannot show them (and then nothing was changed).
    virtual bool enterDisplay(int columns, int rows) = 0;
    // Puts the display back as `enterDisplay` found it.
    virtual void restoreDisplay() = 0;
    // Writes a frame of the renderer (UTF-8, or Shift-JIS when the renderer was made for it).
    virtual void send(std::string_view bytes) = 0;
    // True once after the display changed its size: what is on it must be drawn again.
    virtual bool takeResize() = 0;
    virtual void interruptIsAKey(bool on) = 0;
    // The keyboard has gone away: no key will ever come.
    virtual bool keyboardClosed() const = 0;

private:
    void changed();
    void show();

    Keyboard& keyboard_;
    TerminalRenderer renderer_;
    std::chrono::milliseconds showInterval_;
    bool showing_ = false;
    bool pending_ = false;  // the model changed since it was last shown
    std::chrono::steady_clock::time_point lastShown_{};
};

}  // namespace noza::platform
