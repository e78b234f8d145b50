#pragma once
#include <string>

namespace noza {

struct Greeting {
    std::string firstLine;
    std::string secondLine;
};

// The pair of lines for an hour of the clock, 0 to 23.
Greeting greetingFor(int hour);

}  // namespace noza
