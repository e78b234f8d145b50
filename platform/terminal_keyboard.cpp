#include "platform/terminal_keyboard.h"

#include <poll.h>

#include <array>
#include <cerrno>

namespace noza::platform {

namespace {

constexpr std::chrono::milliseconds pollWait{10};
// The bytes of one escape sequence come together; a gap this long after an ESC means the
// Escape key itself was pressed.
constexpr std::chrono::milliseconds sequenceGap{25};

}  // namespace

bool canReadAtOnce(short revents) { return (revents & (POLLIN | POLLHUP)) != 0 && (revents & POLLNVAL) == 0; }

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd), terminal_(isatty(fd) != 0) {}

bool TerminalKeyboard::inputIdle() const {
    return closed_ || std::chrono::steady_clock::now() - lastInput_ >= sequenceGap;
}

void TerminalKeyboard::readWaiting(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return;  // nothing, or a signal (a resize) came first
    if (!canReadAtOnce(p.revents)) {
        // macOS answers POLLNVAL for a terminal it cannot poll: a read would block.
        if (p.revents & (POLLNVAL | POLLERR)) closed_ = true;
        return;
    }
    std::array<std::uint8_t, 64> buffer{};
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) decoder_.push(buffer[static_cast<std::size_t>(i)]);
        lastInput_ = std::chrono::steady_clock::now();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        closed_ = true;
    }
}

std::optional<Key> TerminalKeyboard::pollKey() {
    if (!terminal_) return std::nullopt;
    if (auto key = decoder_.take(false)) return key;
    if (!closed_) readWaiting(pollWait);
    return decoder_.take(inputIdle());
}

Key TerminalKeyboard::waitKey() {
    while (terminal_ && !closed_) {
        if (auto key = pollKey()) return *key;
    }
    if (auto key = decoder_.take(true)) return *key;
    // Nobody can press a key: the wait ends as if Return had been pressed.
    return Key{false, keyCode::returnKey};
}

}  // namespace noza::platform
