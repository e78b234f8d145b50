#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/conversion_options.h"

namespace noza {

// The command tail as the program sees it: leading blanks dropped, cut at the first NUL or CR,
// ASCII letters upper-cased except the second bytes of two-byte characters.
std::string normaliseTail(std::string_view raw);

// The count of a switch letter: the 1-based position of "/" + letter in the whole tail plus
// that of "-" + letter, each 0 when absent. The switch is present when the count is above 0.
std::int64_t switchCount(std::string_view tail, char letter);

enum class TailAction { convert, helpPage, optionsPage };

struct OptionExamination {
    TailAction action = TailAction::convert;
    ConversionOptions options;
    bool reporterOutOfCharge = false;  // /E
    bool showOptionScreen = false;     // neither /S nor log mode
    std::int64_t lastSwitchCount = 0;  // the count of S, the last switch examined
};

// Examines a non-empty tail: every switch searched over the whole tail, in a fixed order; a
// help switch wins over /D, which wins over the rest.
OptionExamination examineOptions(std::string_view tail);

struct FileNameWalk {
    std::string name;  // empty when the tail holds no name
    bool optionTokenMarker = false;
    std::int64_t position = 0;  // bytes walked
};

// The first word of the tail that is not part of an option token. A token runs from its "/"
// or "-" to the next blank, also inside a word.
FileNameWalk extractFileName(std::string_view tail);

}  // namespace noza
