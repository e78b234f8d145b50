#pragma once
#include <cstdint>

namespace noza {

// The steps each exclusive block of the inserted measure lasts: 8, or 10 with /V for the
// slower CPUs (the V30), whose sequencers need the time.
inline constexpr std::uint8_t normalExclusiveStep = 8;
inline constexpr std::uint8_t slowExclusiveStep = 10;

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
    std::uint8_t exclusiveStep = normalExclusiveStep;
    // /W: every message of the set-up measure followed by its line time and the pause the
    // first LA modules need before the next.
    bool earlyModulePacing = false;
    // Unless /N: the GSD file the song names (a GS module's set-up) travels inside it too.
    bool gsdFile = true;
};

}  // namespace noza
