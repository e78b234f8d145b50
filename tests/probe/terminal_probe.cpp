// A small program for the terminal tests: it shows a known picture on the terminal through
// the program's own TerminalScreen and keyboard, then does what the test asks.
//
//   terminal_probe wait [PID_FILE]  waits for one key, leaves the display, prints "KEY s c"
//   terminal_probe keys N           reads N keys, showing each as it comes, then leaves the
//                                   display and prints "KEYS" and the keys
//   terminal_probe exit             waits for one key, then calls exit(3) without leaving
//
// A key prints as its code, with "s" in front for a special key. PID_FILE receives the
// process id once the picture is shown, for tests that send signals. Without a display the
// probe prints "NO DISPLAY" and ends with the code it was refused with.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/error.h"
#include "frame/texts.h"
#include "platform/console.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_screen.h"

namespace {

using noza::Key;
using noza::platform::TerminalScreen;

void drawPicture(TerminalScreen& screen) {
    screen.setDisplayMode();
    screen.setTextColour(noza::colourCode::normal);
    screen.clearScreen();
    screen.hideFunctionKeyLine();
    screen.setPalette(4, 7, 6, 6);
    screen.fillBox(5, 5, 634, 394, 4);
    screen.fillBox(0, 0, 639, 15, 1);
    screen.locate(2, 3);
    screen.print(noza::text::titleLine);
    screen.locate(4, 3);
    screen.print("PROBE SCREEN");
    // What a song title could hold: a bell, a clear-screen and a window-title sequence.
    screen.locate(5, 3);
    screen.print("\x07\x1b[2J\x1b]0;x\x07");
    screen.setTextColour(noza::colourCode::cursorTitle);
    screen.locate(6, 3);
    screen.print("REVERSE");
    screen.setTextColour(noza::colourCode::normal);
}

std::string keyText(Key key) { return (key.special ? "s" : "") + std::to_string(key.code); }

void writePid(const char* path) {
    // Written to a new name and moved, so the test never reads half a number.
    const std::string partial = std::string(path) + ".part";
    std::ofstream(partial) << getpid() << "\n";
    std::rename(partial.c_str(), path);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::string mode = argc > 1 ? argv[1] : "wait";
    noza::platform::TerminalKeyboard keyboard;
    TerminalScreen screen(keyboard, noza::platform::localeIsUtf8());
    try {
        drawPicture(screen);
    } catch (const noza::NozaError& e) {
        std::printf("NO DISPLAY\n");
        return e.code();
    }
    if (mode == "keys") {
        const int count = argc > 2 ? std::atoi(argv[2]) : 1;
        std::string keys = "KEYS";
        for (int i = 0; i < count; ++i) {
            keys += " " + keyText(screen.waitKey());
            screen.locate(20, 3);
            screen.print(keys);
        }
        screen.leaveDisplay();
        std::printf("%s\n", keys.c_str());
        return 0;
    }
    if (argc > 2) {
        screen.pollKey();  // shows the picture before the test is told it may go on
        writePid(argv[2]);
    }
    const Key key = screen.waitKey();
    if (mode == "exit") std::exit(3);
    screen.leaveDisplay();
    std::printf("KEY %s\n", keyText(key).c_str());
    return 0;
}
