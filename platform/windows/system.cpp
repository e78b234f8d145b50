/*
 * Gives the Windows run the local hour, its arguments joined into one code page 932 string, and
 * standard handles that NUL stands in for where they were closed. The parts share no state; main
 * mends the handles first, before it touches stdout, and uses the result to mark the output as
 * lost.
 */
#include "platform/windows/system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <ctime>


namespace noza::platform {

int WindowsClock::hour() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    return local.tm_hour;
}

namespace {

// Whether an argument with a "/" is a name rather than a switch (or several).
bool isName(const std::wstring& word) {
    // The caller passes only words with a "/", so one is found: "/M" gives 0, "/M/P" gives 2 and
    // goes on to the checks.
    const std::size_t lastSlash = word.rfind(L'/');
    // "/M": a switch, even where the drive's root holds something of that name.
    if (lastSlash == 0) return false;
    if (GetFileAttributesW(word.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    // A name of a folder's file that does not exist yet, or a wildcard.
    const DWORD folder = GetFileAttributesW(word.substr(0, lastSlash).c_str());
    return folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string commandTail(int argc, wchar_t** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        std::wstring word = argv[i];
        // With a folder "songs", "songs/a" becomes "songs\a"; "/M" keeps its slash.
        if (word.find(L'/') != std::wstring::npos && isName(word))
            for (wchar_t& c : word)
                if (c == L'/') c = L'\\';
        // The first call only measures; a character that code page 932 lacks becomes "?".
        const int n = WideCharToMultiByte(932, 0, word.data(), static_cast<int>(word.size()), nullptr, 0, "?", nullptr);
        std::string bytes(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(932, 0, word.data(), static_cast<int>(word.size()), bytes.data(), n, "?", nullptr);
        if (!tail.empty()) tail += ' ';
        tail += bytes;
    }
    return tail;
}

bool openClosedStandardHandles() {
    struct Standard {
        DWORD id;
        int descriptor;
        bool input;
    };
    const Standard standard[] = {{STD_INPUT_HANDLE, 0, true}, {STD_OUTPUT_HANDLE, 1, false}, {STD_ERROR_HANDLE, 2, false}};
    bool outputClosed = false;
    for (const Standard& s : standard) {
        const HANDLE system = GetStdHandle(s.id);
        const bool systemClosed = system == nullptr || system == INVALID_HANDLE_VALUE;
        // -2: the runtime found no handle for it at start.
        const intptr_t runtime = _get_osfhandle(s.descriptor);
        // Windows and the C runtime each keep their own record of a handle, so each is tested and
        // replaced separately.
        const bool runtimeClosed = runtime == -1 || runtime == -2;
        if (!systemClosed && !runtimeClosed) continue;
        if (systemClosed) {
            const HANDLE nul = CreateFileW(L"NUL", s.input ? GENERIC_READ : GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (nul != INVALID_HANDLE_VALUE) SetStdHandle(s.id, nul);
        }
        if (runtimeClosed) {
            const int opened = _open("NUL", (s.input ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
            // _open may already have returned the wanted descriptor; closing it then would undo
            // the repair.
            if (opened >= 0 && opened != s.descriptor) {
                _dup2(opened, s.descriptor);
                _close(opened);
            }
        }
        // Reported even though NUL now takes the writes, since nobody will see them.
        if (s.descriptor == 1) outputClosed = true;
    }
    return outputClosed;
}

}  // namespace noza::platform
