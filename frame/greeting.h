#pragma once
#include <string>
#include <string_view>

namespace noza {

// Her two lines, as texts of the text table: the second is an opening for the hour and the
// closing all hours share.
struct Greeting {
    std::string_view firstLine;
    std::string_view secondOpening;
    std::string_view secondClosing;

    std::string secondLine() const { return std::string(secondOpening) + std::string(secondClosing); }
};

// The pair of lines for an hour of the clock, 0 to 23.
Greeting greetingFor(int hour);

}  // namespace noza
