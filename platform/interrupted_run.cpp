#include "platform/interrupted_run.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace noza::platform::interruptedRun {

namespace {

constexpr std::size_t pathRoom = 4096;
constexpr std::size_t lineRoom = 3 * pathRoom + 256;

// One state of the run: the line and the files to remove, as plain bytes ending in NUL.
struct State {
    std::array<char, lineRoom> line{};
    std::array<std::array<char, pathRoom>, 3> removals{};
};

// Two states, the one in force chosen by `current`: a new state is written into the other one
// and then put in force at once, so a handler never reads a state half written.
std::array<State, 2> states{};
volatile std::sig_atomic_t current = 0;

constexpr std::array<int, 4> endingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void copyInto(char* to, std::size_t room, std::string_view from) {
    const std::size_t n = std::min(from.size(), room - 1);
    if (n > 0) std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

void writeAll(int fd, const char* bytes, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
}

extern "C" void onInterruptingSignal(int signal) {
    const State& state = states[static_cast<std::size_t>(current)];
    for (const auto& path : state.removals)
        if (path[0] != '\0') ::unlink(path.data());
    const std::size_t length = ::strlen(state.line.data());
    if (length > 0) {
        writeAll(STDERR_FILENO, state.line.data(), length);
        writeAll(STDERR_FILENO, "\n", 1);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void install() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // No second signal runs the handler again while it removes the files.
    for (int s : endingSignals) sigaddset(&action.sa_mask, s);
    action.sa_handler = onInterruptingSignal;
    for (int s : endingSignals) {
        struct sigaction before {};
        sigaction(s, nullptr, &before);
        if (before.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
    }
}

void tell(std::string_view line, std::string_view remove1, std::string_view remove2, std::string_view remove3) {
    const std::sig_atomic_t next = 1 - current;
    State& state = states[static_cast<std::size_t>(next)];
    copyInto(state.line.data(), state.line.size(), line);
    const std::array<std::string_view, 3> removals{remove1, remove2, remove3};
    for (std::size_t i = 0; i < removals.size(); ++i)
        copyInto(state.removals[i].data(), state.removals[i].size(), removals[i]);
    current = next;
}

std::string_view lineNow() { return states[static_cast<std::size_t>(current)].line.data(); }

}  // namespace noza::platform::interruptedRun
