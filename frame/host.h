#pragma once
#include <span>
#include <string>
#include <string_view>

#include "base/file_services.h"
#include "base/progress.h"
#include "base/run_display.h"

namespace noza {

// Standard output as the program uses it: Shift-JIS bytes, line by line; the host turns them
// into what its terminal or file expects.
class Console {
public:
    virtual ~Console() = default;
    virtual void print(std::string_view bytes) = 0;
    virtual void printLine(std::string_view bytes) = 0;
    // A line of two parts, such as a log tag and its value: the text, then the value on the
    // same line, as printLine would print the two joined.
    virtual void printLine(std::string_view text, std::string_view value) = 0;
    // The lines of a form with its values put in, one after the other.
    virtual void printForm(const LogForm& form, std::span<const std::string_view> values) {
        forEachLine(form, values, [this](std::string_view text, std::string_view value) { printLine(text, value); });
    }
};

class Clock {
public:
    virtual ~Clock() = default;
    // The hour of the local time, 0 to 23.
    virtual int hour() = 0;
};

// Everything a run needs from the machine it runs on.
struct Host {
    Console& console;
    Clock& clock;
    RunDisplay& display;  // the host's own: its full screens, its page, or none (frame/memory_host.h)
    FileServices& files;
};

}  // namespace noza
