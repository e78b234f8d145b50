#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/error.h"
#include "frame/language.h"
#include "frame/run_sequence.h"
#include "platform/console.h"
#include "platform/host_files.h"
#include "platform/interrupted_run.h"
#include "platform/system.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_screen.h"
#include "screen/screen_display.h"

namespace {

int run(int argc, char** argv) {
    // Ctrl-C and the like end the run with a word of where the files are.
    noza::platform::interruptedRun::install();
    const bool outputClosed = noza::platform::openClosedStandardHandles();
    // Only the character set is taken from the locale: nothing else the program does depends on
    // it, and loading every category costs a small run more than its conversion.
    std::setlocale(LC_CTYPE, "");
    const bool utf8 = noza::platform::localeIsUtf8();
    // Her language, as the locale's settings choose it: Japanese under C, POSIX or ja.
    noza::useLanguage(noza::languageFromEnvironment());

    const bool terminal = isatty(STDOUT_FILENO) != 0;
    // Off a terminal the console's own buffer is the only one: each full buffer goes out in one
    // write, not split at the C library's smaller one.
    if (!terminal) std::setvbuf(stdout, nullptr, _IONBF, 0);
    noza::platform::StandardOutput console(stdout, utf8, terminal);
    if (outputClosed) console.lost(EBADF);
    noza::platform::LocalClock clock;
    noza::platform::TerminalKeyboard keyboard;
    noza::platform::TerminalScreen screen(keyboard, utf8);
    noza::platform::HostFileServices files(utf8);
    noza::ScreenDisplay display(screen);
    noza::Host host{console, clock, display, files};

    // A reader that goes away (`noza SONG /M | head`) is a failed write like any other: the run
    // goes on to its end rather than being cut off halfway.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string tail = noza::platform::commandTail(arguments, utf8, files);
    return noza::platform::runAndEnd(
        host, console, tail, noza::platform::ignoredNamesNote(arguments),
        [](int errnoValue) { return noza::platform::errorCodeForErrno(errnoValue, false); });
}

}  // namespace

// By the time the run returns, its files are closed, its terminal is as it found it and its lines
// are out. All that is left is the memory of the tables it used, which the system takes back
// whole at once: freed piece by piece first, it is a measurable part of a short run.
int main(int argc, char** argv) {
    const int status = run(argc, argv);
    std::fflush(nullptr);
    std::_Exit(status);
}
