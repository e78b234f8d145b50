#pragma once
#include <string_view>

namespace noza {

// One row of a text table keyed by a number: a message by its error code, a page line by
// the condition under which it is shown.
struct NumberedText {
    int number;
    std::string_view text;
};

}  // namespace noza
