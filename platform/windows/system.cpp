#include "platform/windows/system.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/windows/code_pages.h"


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

std::string commandTail(int argc, wchar_t** argv, WindowsFileServices& files) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        std::wstring word = argv[i];
        // A word that names an existing file is that file, whatever it holds (blanks, characters
        // beyond code page 932); with .RCP first where it has no extension. A word that begins as
        // a switch stays one, and a wildcard a pattern; a word with a blank that names no file is
        // still one name.
        const bool switchOrPattern = word.empty() || word[0] == L'-' || word.find_first_of(L"*?") != std::wstring::npos;
        const std::size_t leaf = word.find_last_of(L"\\/:") == std::wstring::npos ? 0 : word.find_last_of(L"\\/:") + 1;
        std::vector<std::wstring> candidates;
        if (word.find(L'.', leaf) == std::wstring::npos) candidates = {word + L".RCP"};
        candidates.push_back(word);
        std::optional<std::wstring> file;
        for (const std::wstring& candidate : candidates) {
            if (switchOrPattern || file || (word[0] == L'/' && word.rfind(L'/') == 0)) break;
            const DWORD a = GetFileAttributesW(candidate.c_str());
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0) file = candidate;
        }
        if (!switchOrPattern && !file && word.find(L' ') != std::wstring::npos) file = word;
        if (!tail.empty()) tail += ' ';
        if (file) {
            tail += files.nameHostFile(*file);
            continue;
        }
        if (word.find(L'/') != std::wstring::npos && isName(word))
            for (wchar_t& c : word)
                if (c == L'/') c = L'\\';
        tail += narrowed(932, word, "?");
    }
    return tail;
}

std::string ignoredNamesNote(int argc, wchar_t** argv) {
    int names = 0;
    std::wstring cm6;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument.empty() || argument[0] == L'/' || argument[0] == L'-') continue;
        // A CM6 file named for the run, with its extension or without it, is no second song.
        std::wstring extension = argument.size() > 4 ? argument.substr(argument.size() - 4) : L"";
        for (wchar_t& c : extension) c = static_cast<wchar_t>(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
        if (names > 0 && cm6.empty() &&
            (extension == L".CM6" || GetFileAttributesW((argument + L".CM6").c_str()) != INVALID_FILE_ATTRIBUTES)) {
            cm6 = argument;
            continue;
        }
        ++names;
    }
    if (names <= 1) return {};
    return "noza: only the first song was converted; the other names were ignored. To convert every song of a "
           "folder, quote the wildcard: noza \"*.RCP\" " + (cm6.empty() ? std::string() : narrowed(932, cm6, "?") + " ") +
           "/M";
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
