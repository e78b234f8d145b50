#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace noza::test {

// A real terminal for a test: a tmux server of its own (private socket, no user settings, a
// UTF-8 locale) running one shell command in a window of a fixed size. Every wait is bounded,
// and the server goes away with the object.
class TmuxSession {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    // tmux can be run here.
    static bool available();

    // The command, then two lines about how it ended: "TTY-SAME" when the terminal's mode is
    // as it was before the command ("TTY-CHANGED" otherwise) and "EXIT:" with its status; the
    // window then stays open so that a test can look at what was left on it.
    static std::string withEndReport(const std::string& command);

    TmuxSession(const std::string& shellCommand, int columns = 80, int rows = 25);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }

    // Keys by tmux's names ("Up", "Enter", "C-c", "F1") or as literal text.
    void sendKeys(const std::vector<std::string>& keys) const;
    void sendText(std::string_view text) const;

    // What the window shows now, as UTF-8 text, lines that wrapped joined again.
    std::string capture() const;
    // A value of the window in tmux's format language, such as "#{alternate_on}".
    std::string paneValue(std::string_view format) const;

    // Waits until the window shows the text (or the condition holds); false after the timeout.
    bool waitForText(std::string_view text, std::chrono::milliseconds timeout = defaultTimeout) const;
    bool waitFor(const std::function<bool(const std::string& screen)>& condition,
                 std::chrono::milliseconds timeout = defaultTimeout) const;

private:
    std::string tmux(std::vector<std::string> arguments) const;

    TempDir directory_;
    std::string socket_;
    bool started_ = false;
};

// A word quoted for sh.
std::string shellQuote(std::string_view word);

}  // namespace noza::test
