#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "frame/run_sequence.h"
#include "platform/console.h"
#include "platform/host_files.h"
#include "platform/system.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_screen.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const bool utf8 = noza::platform::localeIsUtf8();

    noza::platform::StandardOutput console(stdout, utf8, isatty(STDOUT_FILENO) != 0);
    noza::platform::LocalClock clock;
    noza::platform::TerminalKeyboard keyboard;
    noza::platform::TerminalScreen screen(keyboard, utf8);
    noza::platform::HostFileServices files(utf8);
    noza::Host host{console, clock, screen, files};

    // A reader that goes away (`noza SONG /M | head`) is a failed write like any other: the run
    // goes on to its end rather than being cut off halfway.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string tail = noza::platform::commandTail(arguments, utf8);
    int status = 0;
    bool rawError = false;  // under /E the error reaches the host's own handling
    noza::SongOutcome song = noza::SongOutcome::noSong;
    try {
        status = noza::runNoza(host, tail, &song);
    } catch (const noza::NozaError& e) {
        screen.leaveDisplay();
        status = e.code();
        rawError = true;
    }
    const int outputError = console.finish();
    // The shell gave several names (it expanded a wildcard): only the first one is the song.
    if (noza::platform::namesBeyondTheFirst(arguments))
        std::fprintf(stderr, "noza: only the first song was converted; the other names were ignored. To convert "
                             "every song of a folder, quote the wildcard: noza \"*.RCP\" /M\n");
    if (rawError) std::fprintf(stderr, "noza: error %d\n", status);
    // A log or a message that is lost must not look like success.
    if (outputError != 0) {
        std::fprintf(stderr, "%s\n", noza::platform::lostOutputLine(outputError, status, song).c_str());
        if (status == 0) status = noza::platform::errorCodeForErrno(outputError, false);
    }
    return status;
}
