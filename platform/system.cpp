#include "platform/system.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "frame/error.h"
#include "platform/console.h"

namespace noza::platform {

int LocalClock::hour() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour;
}

std::optional<Key> StandardInputKeyboard::pollKey() {
    if (!isatty(STDIN_FILENO)) return std::nullopt;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return std::nullopt;
    unsigned char byte = 0;
    if (read(STDIN_FILENO, &byte, 1) != 1) return std::nullopt;
    return Key{false, byte};
}

Key StandardInputKeyboard::waitKey() {
    unsigned char byte = keyCode::returnKey;
    if (isatty(STDIN_FILENO) && read(STDIN_FILENO, &byte, 1) != 1) byte = keyCode::returnKey;
    return Key{false, byte};
}

void TerminalScreen::setDisplayMode() {
    // TODO: the terminal renderer. Until it exists there is no display for the full screens,
    // and the fallback report sends the user to log mode.
    raise(errorCode::illegalFunctionCall);
}

std::string commandTail(const std::vector<std::string>& arguments, bool utf8) {
    std::string tail;
    for (const std::string& argument : arguments) {
        std::string word = argument;
        struct stat st {};
        if (word.find('/') != std::string::npos && stat(word.c_str(), &st) == 0)
            std::replace(word.begin(), word.end(), '/', '\\');
        if (!tail.empty()) tail += ' ';
        tail += utf8 ? utf8ToCp932(word) : word;
    }
    return tail;
}

}  // namespace noza::platform
