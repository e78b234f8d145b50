#include "frame/command_tail.h"

#include "base/shift_jis.h"

namespace noza {

std::string normaliseTail(std::string_view raw) {
    const std::size_t start = raw.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    // DOS ends the tail at its carriage return; a NUL ends it as well.
    const std::string_view tail = raw.substr(start, raw.find_first_of(std::string_view("\0\r", 2), start) - start);
    return dosUpperCase(tail);
}

std::int64_t switchCount(std::string_view tail, char letter) {
    auto position = [&](char mark) -> std::int64_t {
        const char text[2] = {mark, letter};
        std::size_t p = tail.find(std::string_view(text, 2));
        return p == std::string_view::npos ? 0 : static_cast<std::int64_t>(p) + 1;
    };
    return position('/') + position('-');
}

OptionExamination examineOptions(std::string_view tail) {
    OptionExamination result;
    ConversionOptions& o = result.options;
    auto present = [&](char letter) { return switchCount(tail, letter) > 0; };

    o.logMode = present('M');
    if (present('?') || present('H')) {
        result.action = TailAction::helpPage;
        return result;
    }
    if (present('D')) {
        result.action = TailAction::optionsPage;
        return result;
    }
    o.addressReport = present('A');
    o.bank127 = !present('B');
    o.cm64Reset = present('C');
    result.reporterOutOfCharge = present('E');
    o.gsSetup = !present('G');
    o.lcdColours = present('L');
    o.cm6NameFromRcp = present('O');
    o.keepWorkFile = present('R');
    o.exclusiveStep = present('V') ? slowExclusiveStep : normalExclusiveStep;
    result.lastSwitchCount = switchCount(tail, 'S');
    result.showOptionScreen = result.lastSwitchCount == 0 && !o.logMode;
    return result;
}

FileNameWalk extractFileName(std::string_view tail) {
    FileNameWalk walk;
    for (char c : tail) {
        ++walk.position;
        if (c == '/' || c == '-') walk.optionTokenMarker = true;
        if (!walk.name.empty() && c == ' ') break;
        if (!walk.optionTokenMarker && c != ' ') walk.name += c;
        if (walk.optionTokenMarker && c == ' ') walk.optionTokenMarker = false;
    }
    return walk;
}

}  // namespace noza
