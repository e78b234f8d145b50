// The frames of the full screens of one run, for comparing the builds of two systems: the
// option screen (Down five times, Right, Return: the converted song stays NOZA.RCP), the
// progress screen of the conversion and the last prompt, drawn by the same VtScreen that the
// terminal program uses, with the song and its CM6 file in memory.
//
//   screen_frames SONG CM6 OUTPUT
//
// OUTPUT receives every frame as the renderer made it, one after another. A frame goes out only
// before a key is read, never by the clock, so that the frames do not depend on how fast the
// machine is. The program's status is the run's.
#include <chrono>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include "base/memory_files.h"
#include "frame/memory_host.h"
#include "frame/run_sequence.h"
#include "platform/vt_screen.h"
#include "screen/screen_display.h"

namespace {

using noza::Key;
namespace keyCode = noza::keyCode;

// The option screen polls: each poll takes the next key of the script, and the script runs out
// before the run drains the keyboard for the last prompt, which Return answers.
class ScriptKeyboard final : public noza::Keyboard {
public:
    std::optional<Key> pollKey() override {
        if (keys.empty()) return std::nullopt;
        const Key key = keys.front();
        keys.pop_front();
        return key;
    }
    Key waitKey() override { return pollKey().value_or(Key{false, keyCode::returnKey}); }
    std::deque<Key> keys;
};

class RecordingScreen final : public noza::platform::VtScreen {
public:
    RecordingScreen(ScriptKeyboard& keyboard, std::ofstream& out)
        : VtScreen(keyboard, true, std::chrono::hours(24 * 365 * 100)), keyboard_(keyboard), out_(out) {}

protected:
    bool enterDisplay(int, int) override { return true; }
    void restoreDisplay() override {}
    void send(std::string_view bytes) override { out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }
    bool takeResize() override { return false; }
    void interruptIsAKey(bool) override {}
    // A wait after the script has run out shows the screen once, then ends as if Return had
    // been pressed.
    bool keyboardClosed() const override {
        if (!keyboard_.keys.empty()) return false;
        return std::exchange(askedOnce_, true);
    }

private:
    ScriptKeyboard& keyboard_;
    std::ofstream& out_;
    mutable bool askedOnce_ = false;
};

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: screen_frames SONG CM6 OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[3], std::ios::binary);
    ScriptKeyboard keyboard;
    const Key down{true, keyCode::cursorDown};
    keyboard.keys = {down, down, down, down, down, Key{true, keyCode::cursorRight}, Key{false, keyCode::returnKey}};
    RecordingScreen screen(keyboard, out);
    noza::CapturedConsole console;
    noza::FixedClock clock(10);
    noza::MemoryFileServices files;
    files.files["SONG.RCP"] = readFile(argv[1]);
    files.files["SOUND.CM6"] = readFile(argv[2]);
    noza::ScreenDisplay display(screen);
    noza::Host host{console, clock, display, files};
    const int status = noza::runNoza(host, "SONG");
    if (files.files.count("NOZA.RCP") == 0) {
        std::cerr << "screen_frames: the option screen did not keep NOZA.RCP\n";
        return 1;
    }
    return out.flush() ? status : 1;
}
