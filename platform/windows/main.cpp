// The terminal program on Windows: the same run as on POSIX, with the Windows console in code
// page 932, the full screens in it, and the Windows file services.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "base/error.h"
#include "frame/language.h"
#include "frame/run_sequence.h"
#include "platform/console.h"
#include "platform/windows/console_screen.h"
#include "platform/windows/system.h"
#include "platform/windows/windows_files.h"
#include "screen/screen_display.h"

int wmain(int argc, wchar_t** argv) {
    const bool outputClosed = noza::platform::openClosedStandardHandles();
    // The bytes go out as they are: no line ends added, Shift-JIS on a console set to show it.
    _setmode(_fileno(stdout), _O_BINARY);
    const bool terminal = _isatty(_fileno(stdout)) != 0;
    noza::platform::useCodePage932();
    // Her language: the locale's settings when they are set, as on POSIX; else the language of
    // the user's Windows, Japanese for Japanese and English for any other.
    const noza::Language system =
        PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? noza::Language::japanese : noza::Language::english;
    noza::useLanguage(noza::languageFromEnvironment(system));

    noza::platform::StandardOutput console(stdout, false, terminal);
    if (outputClosed) console.lost(EBADF);
    noza::platform::WindowsClock clock;
    noza::platform::ConsoleKeyboard keyboard;
    noza::platform::WindowsScreen screen(keyboard);
    noza::platform::WindowsFileServices files;
    noza::ScreenDisplay display(screen);
    noza::Host host{console, clock, display, files};

    const std::string tail = noza::platform::commandTail(argc, argv, files);
    return noza::platform::runAndEnd(host, console, tail, noza::platform::ignoredNamesNote(argc, argv), [](int errnoValue) {
        return errnoValue == ENOSPC ? noza::errorCode::diskFull : noza::errorCode::diskNotReady;
    });
}
