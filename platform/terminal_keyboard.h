#pragma once
#include <unistd.h>

#include <chrono>

#include "platform/key_decoder.h"
#include "screen/screen.h"

namespace noza::platform {

// Whether poll's answer for the keyboard promises a read that returns at once: input or the
// end of it, and not a descriptor that the system cannot poll.
bool canReadAtOnce(short revents);

// The keyboard on standard input. It reads the terminal in whatever mode it is in: raw while
// the full-screen display is shown, as the user left it otherwise. Without a terminal there
// is never a key waiting and a wait ends at once, so a run without one cannot hang.
class TerminalKeyboard final : public Keyboard {
public:
    explicit TerminalKeyboard(int fd = STDIN_FILENO);

    // Returns within about 10 ms: a loop that polls for keys sleeps meanwhile instead of
    // keeping a processor busy.
    std::optional<Key> pollKey() override;
    Key waitKey() override;

    // The input has ended (the terminal went away): no key will ever come.
    bool closed() const { return closed_; }

private:
    void readWaiting(std::chrono::milliseconds timeout);
    bool inputIdle() const;

    int fd_;
    bool terminal_;
    bool closed_ = false;
    KeyDecoder decoder_;
    std::chrono::steady_clock::time_point lastInput_{};
};

}  // namespace noza::platform
