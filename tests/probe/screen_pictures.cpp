// The pictures of the full screens of one run in memory, drawn by the program's own renderer
// (screenPixels, the one the web page is to use): the option screen as it waits for a key, and
// the screen at the last prompt (or with ノザちゃん's message after a refusal).
//
//   screen_pictures SONG CM6NAME CM6 TAIL OPTION_RGBA END_RGBA [KEYS [HOUR]]
//
// The run is `noza TAIL` (for example `SONG.RCP TUNE.CM6 /B`; screen mode, not /M), with the
// bytes of the file SONG under the first word of TAIL in upper case and, when CM6NAME is not
// empty, the bytes of the file CM6 under CM6NAME. KEYS are the option screen's keys, one letter
// each: U, D, L, R for the cursor keys, E for Return; Return comes after them, and every wait
// is answered by the next key or Return. Before the option screen gets its Return, one poll
// finds nothing.
//
// OPTION_RGBA receives the option screen as the keys leave it when its Return comes (with no
// KEYS: as it opens), END_RGBA the screen at the run's first wait for a key. Each is 640×400
// pixels of 4 bytes (RGBA), row by row from the top; a run without an option screen, or without
// a wait, writes no such file. What the run printed goes to standard output; the status is the
// run's. HOUR is the hour of the clock that chooses her greeting (10 when not given).
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/memory_files.h"
#include "base/shift_jis.h"
#include "frame/language.h"
#include "frame/memory_host.h"
#include "frame/run_sequence.h"
#include "screen/screen_display.h"
#include "screen/screen_model.h"
#include "screen/screen_picture.h"

namespace {

using noza::Key;
using Picture = std::vector<std::uint8_t>;
namespace keyCode = noza::keyCode;

// A keyboard that takes the pictures. Only the option screen polls again after a poll found
// nothing: the closing sequence stops clearing the keyboard at the first empty poll and then
// waits. So before Return (the script's or the one after it) a poll finds nothing and keeps a
// picture, and a poll right after it makes that the option screen's and takes the Return.
class PictureKeyboard final : public noza::Keyboard {
public:
    std::optional<Key> pollKey() override {
        const bool returnComes = keys.empty() || keys.front() == Key{false, keyCode::returnKey};
        if (optionScreenOver_ || !returnComes) return keys.empty() ? std::nullopt : std::optional<Key>(next());
        if (!unanswered_) {
            unanswered_ = noza::screenPixels(*model);
            return std::nullopt;
        }
        optionPicture = std::move(unanswered_);
        optionScreenOver_ = true;
        return keys.empty() ? Key{false, keyCode::returnKey} : next();
    }
    Key waitKey() override {
        if (!endPicture) endPicture = noza::screenPixels(*model);
        optionScreenOver_ = true;
        return keys.empty() ? Key{false, keyCode::returnKey} : next();
    }

    std::deque<Key> keys;
    const noza::ScreenModel* model = nullptr;
    std::optional<Picture> optionPicture, endPicture;

private:
    Key next() {
        const Key key = keys.front();
        keys.pop_front();
        return key;
    }
    std::optional<Picture> unanswered_;
    bool optionScreenOver_ = false;
};

std::optional<Key> keyOf(char letter) {
    switch (letter) {
        case 'U': return Key{true, keyCode::cursorUp};
        case 'D': return Key{true, keyCode::cursorDown};
        case 'L': return Key{true, keyCode::cursorLeft};
        case 'R': return Key{true, keyCode::cursorRight};
        case 'E': return Key{false, keyCode::returnKey};
        default: return std::nullopt;
    }
}

std::optional<std::string> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writePicture(const char* path, const std::optional<Picture>& picture) {
    if (!picture) return true;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(picture->data()), static_cast<std::streamsize>(picture->size()));
    if (out.flush()) return true;
    std::cerr << "screen_pictures: cannot write " << path << '\n';
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7 || argc > 9) {
        std::cerr << "usage: screen_pictures SONG CM6NAME CM6 TAIL OPTION_RGBA END_RGBA [KEYS [HOUR]]\n";
        return 2;
    }
    // In the language the locale's settings choose, as the program would speak.
    noza::useLanguage(noza::languageFromEnvironment());
    PictureKeyboard keyboard;
    for (const char letter : std::string(argc >= 8 ? argv[7] : "")) {
        const std::optional<Key> key = keyOf(letter);
        if (!key) {
            std::cerr << "screen_pictures: a key is one of U, D, L, R and E, not " << letter << '\n';
            return 2;
        }
        keyboard.keys.push_back(*key);
    }
    const std::string tail = argv[4];
    const std::size_t start = tail.find_first_not_of(' ');
    const std::string songName =
        start == std::string::npos ? "" : noza::dosUpperCase(tail.substr(start, tail.find(' ', start) - start));
    noza::MemoryFileServices files;
    const std::optional<std::string> song = readFile(argv[1]);
    const std::string cm6Name = argv[2];
    const std::optional<std::string> cm6 = cm6Name.empty() ? std::string() : readFile(argv[3]);
    if (!song || !cm6 || songName.empty()) {
        std::cerr << "screen_pictures: " << (songName.empty() ? "TAIL names no song" : "cannot read the song or the CM6 file")
                  << '\n';
        return 2;
    }
    files.files[songName] = *song;
    if (!cm6Name.empty()) files.files[cm6Name] = *cm6;

    noza::ScreenModel model(keyboard);
    keyboard.model = &model;
    noza::CapturedConsole console;
    noza::FixedClock clock(argc > 8 ? std::stoi(argv[8]) : 10);
    noza::ScreenDisplay display(model);
    noza::Host host{console, clock, display, files};
    const int status = noza::runNoza(host, tail);
    std::cout << console.output << std::flush;
    const bool written = writePicture(argv[5], keyboard.optionPicture) && writePicture(argv[6], keyboard.endPicture);
    return written ? status : 1;
}
