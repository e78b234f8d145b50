#pragma once
#include <string_view>

namespace noza {

// One row of a text table keyed by a number: a message by its error code, a page line by
// the condition under which it is shown.
struct NumberedText {
    int number;
    std::string_view text;
};

// A text of the program in its Shift-JIS bytes and in the UTF-8 form a UTF-8 console shows.
struct TextCopy {
    std::string_view shiftJis;
    std::string_view utf8;
};

// A text of the program in both its languages, by the name of its table entry.
struct TextPair {
    std::string_view name;
    std::string_view japanese;
    std::string_view english;
};

}  // namespace noza
