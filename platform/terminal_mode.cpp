#include "platform/terminal_mode.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace noza::platform::terminalMode {

namespace {

// Alternate screen on, cursor hidden, auto-wrap off (a glyph in the last column must not
// scroll the screen), attributes reset, screen cleared.
constexpr std::string_view enterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr std::string_view leaveSequence = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// The signals after which the terminal must not stay raw. SIGABRT is among them because an
// exception that nobody catches ends the program through abort().
constexpr std::array<int, 5> endingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};

// Read by the signal handlers, so only plain data that is set before they are installed.
volatile std::sig_atomic_t displayActive = 0;
volatile std::sig_atomic_t resized = 0;
termios savedMode{};
std::array<struct sigaction, endingSignals.size()> previousActions{};
struct sigaction previousResizeAction {};
bool exitHookInstalled = false;

// write() and tcsetattr() only: this runs inside signal handlers.
void writeAll(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void restoreTerminal() {
    writeAll(leaveSequence);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &savedMode);
}

extern "C" void onEndingSignal(int signal) {
    if (displayActive) {
        displayActive = 0;
        restoreTerminal();
    }
    // The program's own handler from before the full screens (the word of where the files are)
    // has its turn on the normal screen; else end the way the signal would have ended the
    // program, so the parent sees 128 + signal.
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        const auto before = previousActions[i].sa_handler;
        if (endingSignals[i] == signal && before != SIG_DFL && before != SIG_IGN && before != nullptr) before(signal);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

extern "C" void onResize(int) { resized = 1; }

extern "C" void leaveAtExit() { leave(); }

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : endingSignals) sigaddset(&set, s);
    sigaddset(&set, SIGWINCH);
    return set;
}

// Holds the handled signals back while the terminal changes mode, so a handler never sees a
// half-entered or half-left display.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set = handledSignals();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void installHandlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onEndingSignal;
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        sigaction(endingSignals[i], nullptr, &previousActions[i]);
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (previousActions[i].sa_handler != SIG_IGN) sigaction(endingSignals[i], &action, nullptr);
    }
    struct sigaction resize {};
    sigemptyset(&resize.sa_mask);
    resize.sa_handler = onResize;
    sigaction(SIGWINCH, &resize, &previousResizeAction);
}

void removeHandlers() {
    for (std::size_t i = 0; i < endingSignals.size(); ++i) sigaction(endingSignals[i], &previousActions[i], nullptr);
    sigaction(SIGWINCH, &previousResizeAction, nullptr);
}

termios rawMode(termios mode) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    // Return arrives as CR, Ctrl-S and Ctrl-Q are keys, not flow control.
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    // Stopping the program would leave the terminal raw under the shell: Ctrl-Z is a key.
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

}  // namespace

void interruptIsAKey(bool on) {
    termios mode{};
    if (!displayActive || tcgetattr(STDIN_FILENO, &mode) != 0) return;
    if (on) {
        mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    } else {
        mode.c_lflag |= ISIG;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

bool canShow(int columns, int rows) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
    return size.ws_col >= columns && size.ws_row >= rows;
}

bool enter() {
    if (displayActive) return true;
    std::fflush(stdout);
    SignalsHeld held;
    if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return false;
    if (!exitHookInstalled) exitHookInstalled = std::atexit(leaveAtExit) == 0;
    installHandlers();
    resized = 0;
    displayActive = 1;
    const termios raw = rawMode(savedMode);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    writeAll(enterSequence);
    return true;
}

void leave() {
    if (!displayActive) return;
    std::fflush(stdout);
    SignalsHeld held;
    displayActive = 0;
    restoreTerminal();
    removeHandlers();
}

bool active() { return displayActive != 0; }

void send(std::string_view bytes) {
    std::fflush(stdout);
    writeAll(bytes);
}

bool takeResize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

}  // namespace noza::platform::terminalMode
