#pragma once
// The parts of a host that live in memory: for the web page, the fuzzers, the tests, and the
// keyboard of a host that shows no full screens.
#include <optional>
#include <string>
#include <string_view>

#include "frame/host.h"

namespace noza {

// Standard output kept as the bytes printed.
class CapturedConsole final : public Console {
public:
    void print(std::string_view bytes) override { output += bytes; }
    void printLine(std::string_view bytes) override {
        output += bytes;
        output += '\n';
    }
    std::string output;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(int h) : hourValue(h) {}
    int hour() override { return hourValue; }
    int hourValue;
};

// A keyboard nobody types on: no key waits, and a wait ends as if Return had been pressed.
class NoKeyboard final : public Keyboard {
public:
    std::optional<Key> pollKey() override { return std::nullopt; }
    Key waitKey() override { return Key{false, keyCode::returnKey}; }
};

}  // namespace noza
