#pragma once
#include <chrono>

#include "platform/terminal_keyboard.h"
#include "platform/terminal_renderer.h"
#include "screen/screen_model.h"

namespace noza::platform {

// The display on the host's terminal: the model as every Screen operation leaves it, shown
// on the terminal's alternate screen from `setDisplayMode` to `leaveDisplay`. Drawing is
// shown as it happens (at most every few hundredths of a second, so that a frame of many
// boxes goes out in a few batches), and always complete before a key is read.
class TerminalScreen final : public ScreenModel {
public:
    TerminalScreen(TerminalKeyboard& keyboard, bool utf8);
    ~TerminalScreen() override;
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Fails with code 5 unless standard input and output are a terminal of 80 x 25 or more.
    void setDisplayMode() override;
    void clearScreen() override;
    void print(std::string_view bytes) override;
    void printLine(std::string_view bytes) override;
    void fillBox(int x1, int y1, int x2, int y2, int entry) override;
    void drawLine(int x1, int y1, int x2, int y2, int entry) override;
    void setPalette(int entry, int red, int green, int blue) override;
    std::optional<Key> pollKey() override;
    Key waitKeyToLeave() override;
    Key waitKey() override;
    void leaveDisplay() override;

private:
    void changed();
    void show();

    TerminalKeyboard& terminalKeyboard_;
    TerminalRenderer renderer_;
    bool showing_ = false;
    bool pending_ = false;  // the model changed since it was last shown
    std::chrono::steady_clock::time_point lastShown_{};
};

}  // namespace noza::platform
