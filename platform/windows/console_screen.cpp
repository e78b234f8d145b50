#include "platform/windows/console_screen.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>

namespace noza::platform {

namespace {

// As on a POSIX terminal: alternate screen on, cursor hidden, auto-wrap off (a glyph in the
// last column must not scroll the screen), attributes reset, screen cleared; and back.
constexpr std::wstring_view enterSequence = L"\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr std::wstring_view leaveSequence = L"\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr DWORD virtualTerminalInput = 0x0200;  // ENABLE_VIRTUAL_TERMINAL_INPUT

// The console as the program found it, for every way out. The handler of console events runs
// on a thread of its own: `writing` keeps it from cutting into a frame, or a frame into it.
UINT originalCodePage = 0;
DWORD savedInputMode = 0, savedOutputMode = 0;
std::atomic<bool> displayActive{false};
// Ctrl-C as a key: without processed input the console sends it as one, but a console whose
// keyboard comes from a Unix terminal (wine's) still raises the event, which then stands for
// the key.
std::atomic<bool> interruptAsKey{false}, interruptPressed{false};
std::mutex writing;

HANDLE input() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE output() { return GetStdHandle(STD_OUTPUT_HANDLE); }

void writeAll(std::wstring_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteConsoleW(output(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0)
            return;
        text.remove_prefix(written);
    }
}

void restoreCodePage() {
    if (originalCodePage != 0) SetConsoleOutputCP(originalCodePage);
}

// Called with `writing` held.
void restoreConsole() {
    if (!displayActive.exchange(false)) return;
    writeAll(leaveSequence);
    SetConsoleMode(input(), savedInputMode);
    SetConsoleMode(output(), savedOutputMode);
}

// Ends the program the way the terminal program ends on the matching signal: 130 for the
// interrupt keys (SIGINT), 129 when the window goes away (SIGHUP), 143 when Windows logs off
// or shuts down (SIGTERM).
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event == CTRL_C_EVENT && interruptAsKey) {
        interruptPressed = true;
        return TRUE;
    }
    const UINT status = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : event == CTRL_CLOSE_EVENT ? 129 : 143;
    writing.lock();  // held to the end: nothing may draw over the restored console
    restoreConsole();
    restoreCodePage();
    ExitProcess(status);
}

}  // namespace

void useCodePage932() {
    DWORD mode = 0;
    if (!GetConsoleMode(output(), &mode)) return;
    originalCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(932);
    std::atexit(restoreCodePage);
}

ConsoleKeyboard::ConsoleKeyboard() : input_(input()) {
    DWORD mode = 0;
    console_ = GetConsoleMode(input_, &mode) != 0;
}

bool ConsoleKeyboard::takeResize() {
    const bool was = resized_;
    resized_ = false;
    return was;
}

namespace {

// The keys the program acts on by their virtual-key codes.
struct NamedKey {
    WORD virtualKey;
    Key key;
};
constexpr NamedKey namedKeys[] = {
    {VK_UP, Key{true, keyCode::cursorUp}},        {VK_DOWN, Key{true, keyCode::cursorDown}},
    {VK_LEFT, Key{true, keyCode::cursorLeft}},    {VK_RIGHT, Key{true, keyCode::cursorRight}},
    {VK_RETURN, Key{false, keyCode::returnKey}}, {VK_ESCAPE, Key{false, 0x1B}},
};
// The shift keys and locks alone type nothing, as on a terminal.
constexpr WORD silentKeys[] = {VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL, VK_LWIN, VK_RWIN};

}  // namespace

void ConsoleKeyboard::take(const KEY_EVENT_RECORD& event) {
    if (std::find(std::begin(silentKeys), std::end(silentKeys), event.wVirtualKeyCode) != std::end(silentKeys)) return;
    std::optional<Key> key;
    for (const NamedKey& named : namedKeys)
        if (named.virtualKey == event.wVirtualKeyCode) key = named.key;
    const int repeat = event.wRepeatCount > 0 ? event.wRepeatCount : 1;
    if (key) {
        for (int i = 0; i < repeat; ++i) keys_.push_back(*key);
        return;
    }
    const wchar_t c = event.uChar.UnicodeChar;
    if (c == 0) {
        for (int i = 0; i < repeat; ++i) keys_.push_back(Key{true, keyCode::otherSpecial});
        return;
    }
    char bytes[4] = {};
    const int n = WideCharToMultiByte(932, 0, &c, 1, bytes, sizeof bytes, "?", nullptr);
    for (int i = 0; i < repeat; ++i)
        for (int k = 0; k < n; ++k) keys_.push_back(Key{false, static_cast<std::uint8_t>(bytes[k])});
}

void ConsoleKeyboard::readWaiting(DWORD timeoutMs) {
    const DWORD ready = WaitForSingleObject(input_, timeoutMs);
    if (ready == WAIT_TIMEOUT) return;
    if (ready != WAIT_OBJECT_0) {
        closed_ = true;
        return;
    }
    INPUT_RECORD records[32];
    DWORD count = 0;
    if (!ReadConsoleInputW(input_, records, 32, &count)) {
        closed_ = true;
        return;
    }
    for (DWORD i = 0; i < count; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == KEY_EVENT && r.Event.KeyEvent.bKeyDown) take(r.Event.KeyEvent);
        if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) resized_ = true;
    }
}

std::optional<Key> ConsoleKeyboard::pollKey() {
    if (!console_) return std::nullopt;
    if (interruptPressed.exchange(false)) keys_.push_back(Key{false, 3});
    if (keys_.empty() && !closed_) readWaiting(10);
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

Key ConsoleKeyboard::waitKey() {
    while (console_ && !closed_) {
        if (auto key = pollKey()) return *key;
    }
    if (!keys_.empty()) {
        const Key key = keys_.front();
        keys_.pop_front();
        return key;
    }
    // Nobody can press a key: the wait ends as if Return had been pressed.
    return Key{false, keyCode::returnKey};
}

WindowsScreen::~WindowsScreen() {
    if (showing()) leaveDisplay();
}

namespace {

std::optional<COORD> windowSize() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output(), &info)) return std::nullopt;
    return COORD{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                 static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

}  // namespace

bool WindowsScreen::enterDisplay(int columns, int rows) {
    DWORD inputMode = 0, outputMode = 0;
    if (!GetConsoleMode(input(), &inputMode) || !GetConsoleMode(output(), &outputMode)) return false;
    const std::optional<COORD> size = windowSize();
    if (!size || size->X < columns || size->Y < rows) return false;
    std::fflush(stdout);
    std::lock_guard<std::mutex> hold(writing);
    // A console older than Windows 10 refuses VT sequences: it could only show them as text.
    if (!SetConsoleMode(output(), outputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                      DISABLE_NEWLINE_AUTO_RETURN))
        return false;
    savedInputMode = inputMode;
    savedOutputMode = outputMode;
    // Keys one by one as they are pressed, nothing echoed, no mouse selection that would stop
    // the output; Ctrl-C stays the interrupt; a change of size comes as an event.
    const DWORD raw = (inputMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE |
                                                       virtualTerminalInput)) |
                      ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
    SetConsoleMode(input(), raw);
    displayActive = true;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    writeAll(enterSequence);
    window_ = *size;
    keyboard_.takeResize();
    return true;
}

void WindowsScreen::restoreDisplay() {
    std::fflush(stdout);
    {
        std::lock_guard<std::mutex> hold(writing);
        restoreConsole();
    }
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

void WindowsScreen::send(std::string_view bytes) {
    if (bytes.empty()) return;
    std::fflush(stdout);
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    std::lock_guard<std::mutex> hold(writing);
    if (displayActive) writeAll(text);
}

bool WindowsScreen::takeResize() {
    // The event says the buffer changed; the window may change without it.
    bool resized = keyboard_.takeResize();
    if (const std::optional<COORD> size = windowSize(); size && (size->X != window_.X || size->Y != window_.Y)) {
        window_ = *size;
        resized = true;
    }
    return resized;
}

void WindowsScreen::interruptIsAKey(bool on) {
    std::lock_guard<std::mutex> hold(writing);
    DWORD mode = 0;
    if (!displayActive || !GetConsoleMode(input(), &mode)) return;
    // Without processed input Ctrl-C reaches the program as a key (3), as with ISIG off.
    SetConsoleMode(input(), on ? mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT) : mode | ENABLE_PROCESSED_INPUT);
    interruptAsKey = on;
    if (!on) interruptPressed = false;
}

}  // namespace noza::platform
