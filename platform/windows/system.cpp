#include "platform/windows/system.h"

#include <windows.h>

#include <ctime>

#include "base/error.h"

namespace noza::platform {

int WindowsClock::hour() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local.tm_hour;
}

std::string commandTail(int argc, wchar_t** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        std::wstring word = argv[i];
        if (word.find(L'/') != std::wstring::npos && GetFileAttributesW(word.c_str()) != INVALID_FILE_ATTRIBUTES)
            for (wchar_t& c : word)
                if (c == L'/') c = L'\\';
        const int n = WideCharToMultiByte(932, 0, word.data(), static_cast<int>(word.size()), nullptr, 0, "?", nullptr);
        std::string bytes(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(932, 0, word.data(), static_cast<int>(word.size()), bytes.data(), n, "?", nullptr);
        if (!tail.empty()) tail += ' ';
        tail += bytes;
    }
    return tail;
}

void WindowsScreen::setDisplayMode() { raise(errorCode::illegalFunctionCall); }

}  // namespace noza::platform
