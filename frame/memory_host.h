#pragma once
// The parts of a host that live in memory: for the web page, the fuzzers, the tests, and the
// display and keyboard of a host that shows no full screens.
#include <optional>
#include <string>
#include <string_view>

#include "base/progress.h"
#include "base/run_display.h"
#include "base/formed_lines.h"
#include "frame/host.h"
#include "screen/screen.h"

namespace noza {

// Standard output kept as the bytes printed.
class CapturedConsole final : public Console {
public:
    void print(std::string_view bytes) override { output += bytes; }
    void printLine(std::string_view bytes) override {
        output += bytes;
        output += '\n';
    }
    void printLine(std::string_view text, std::string_view value) override {
        output += text;
        output += value;
        output += '\n';
    }
    // A form printed before with values as long is its kept bytes with the new values put in.
    void printForm(const LogForm& form, std::span<const std::string_view> values) override {
        const std::size_t first = output.size();
        if (formed_.fits(form, values)) {
            output.resize(first + formed_.size());
            formed_.copyTo(output.data() + first, values);
            return;
        }
        std::vector<std::uint32_t> valueAt;
        forEachLine(form, values, [&](std::string_view text, std::string_view value) {
            valueAt.push_back(static_cast<std::uint32_t>(output.size() - first + text.size()));
            printLine(text, value);
        });
        formed_.keep(form, std::string_view(output).substr(first), valueAt, values);
    }
    std::string output;

private:
    FormedLines formed_;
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

// The display of a host that shows nothing but its console, as the web page's runs in log mode:
// it chooses no options, and a run that asks for the full screens goes on unseen, her message
// and the goodbye line on the console as after the screens, the key prompt answered at once.
class LogOnlyDisplay final : public RunDisplay {
public:
    Progress& openProgress(const ConversionOptions&) override { return unseen_; }
    void showGreeting(std::string_view, std::string_view) override {}
    void showMessage(std::string_view) override {}
    void closeForReport() override {}
    void askKeyToLeave() override {}

private:
    class Unseen final : public Progress {
    public:
        void logLine(std::string_view, std::string_view) override {}
    };
    Unseen unseen_;
};

}  // namespace noza
