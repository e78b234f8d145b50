#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/error.h"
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

    const std::string tail = noza::platform::commandTail(std::vector<std::string>(argv + 1, argv + argc), utf8);
    int status = 0;
    try {
        status = noza::runNoza(host, tail);
    } catch (const noza::NozaError& e) {
        // Under /E the raw error reaches the host's own handling: a plain line and the code.
        screen.leaveDisplay();
        std::fflush(stdout);
        std::fprintf(stderr, "noza: error %d\n", static_cast<int>(e.code()));
        status = e.code();
    }
    std::fflush(stdout);
    return status;
}
