#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace noza {

// A key from the keyboard: an ordinary key as its one-byte character code (Return is 13), or a
// special key as a code of its own (the cursor keys below; anything else acts on nothing).
struct Key {
    bool special = false;
    std::uint8_t code = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

namespace keyCode {
inline constexpr std::uint8_t cursorUp = 72;
inline constexpr std::uint8_t cursorDown = 80;
inline constexpr std::uint8_t cursorLeft = 75;
inline constexpr std::uint8_t cursorRight = 77;
inline constexpr std::uint8_t otherSpecial = 0;
inline constexpr std::uint8_t returnKey = 13;
}  // namespace keyCode

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Returns at once: the next waiting key, or nothing.
    virtual std::optional<Key> pollKey() = 0;
    // Waits until a key is pressed.
    virtual Key waitKey() = 0;
    // Waits for the key that lets the run end. An interrupt (Ctrl-C) answers it too: leaving is
    // what it asks for, so leaving that way is no failure.
    virtual Key waitKeyToLeave() { return waitKey(); }
};

// Text colour codes: colour = code mod 8 (black, blue, green, cyan, red, magenta, yellow,
// white), +8 reverse, +16 blinking.
namespace colourCode {
inline constexpr int normal = 7;
inline constexpr int errorLine = 6;
inline constexpr int errorLineLcd = 22;
inline constexpr int keyPrompt = 2;
inline constexpr int keyPromptLcd = 18;
inline constexpr int cursorTitle = 11;
inline constexpr int cursorAnswer = 14;
inline constexpr int chosenAnswer = 10;
}  // namespace colourCode

// The PC-9801 display as the program draws on it: 80 x 25 Shift-JIS text cells over a
// 640 x 400 graphics screen of 16 palette entries, and the keyboard. Rows and columns count
// from 1, pixels from 0.
class Screen : public Keyboard {
public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;
    static constexpr int width = 640;
    static constexpr int height = 400;
    static constexpr int paletteEntries = 16;

    // Selects the graphics screen with the text grid; fails with code 213 (the screens cannot be
    // shown: no terminal, or one smaller than 80 x 25) on a display that cannot show it.
    virtual void setDisplayMode() = 0;
    virtual void setTextColour(int code, int background = 0) = 0;
    virtual void clearScreen() = 0;
    virtual void hideFunctionKeyLine() = 0;
    virtual void locate(int row, int column) = 0;
    virtual void print(std::string_view bytes) = 0;
    virtual void printLine(std::string_view bytes) = 0;
    virtual void fillBox(int x1, int y1, int x2, int y2, int entry) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2, int entry) = 0;
    virtual void setPalette(int entry, int red, int green, int blue) = 0;
    // What has been drawn reaches the display now, before a step that may take long (a file
    // opened or flushed on a slow disk, a rename): a display that shows its drawing in batches
    // would otherwise hold it back until the step is over.
    virtual void showNow() {}
    // Back to the host's normal screen once the full screens are done with, so that what is
    // printed after the last clearing (goodbye line, fallback report) stays after the run.
    virtual void leaveDisplay() = 0;
};

}  // namespace noza
