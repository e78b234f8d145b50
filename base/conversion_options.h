#pragma once
#include <cstdint>

namespace noza {

// The settings of one run: filled from the command tail, changed on the option screen, read
// everywhere.
struct ConversionOptions {
    bool logMode = false;
    bool addressReport = false;
    bool bank127 = true;
    bool cm64Reset = false;
    bool gsSetup = true;
    bool lcdColours = false;
    bool cm6NameFromRcp = false;
    bool keepWorkFile = false;
    std::uint8_t exclusiveStep = 8;
};

}  // namespace noza
