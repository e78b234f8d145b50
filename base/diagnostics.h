#pragma once
#include <cstdint>

namespace noza {

// The work values of the conversion, which it keeps up to date as it goes and hands back with
// the converted song (or its refusal).
struct ConversionValues {
    std::int64_t loopCounter = 0;        // position the running step is stepping through
    std::int64_t passCounter = 0;        // passes of the track iterations and the finishing
    std::int64_t rowByteCount = 0;       // length of the current CM-64 area table row
    std::int64_t rowDataEvents = 0;      // two-byte data events of that row's block
    std::int64_t track1Size = 0;         // track 1's size as read
    std::int64_t lastSizeLow = 0;        // the last track size written, low byte
    std::int64_t lastSizeHigh = 0;       //   and high byte
    std::int64_t insertedBytes = 0;      // bytes put in front of the track being edited
    std::int64_t measureUnits = 0;
    std::int64_t trackCount = 0;
};

// The work values that the fallback report dumps when a run fails for a reason without a
// message of its own: the conversion's, and those of the stages before it. Each stage keeps its
// own items up to date as it goes; an item that no stage has reached yet stays 0. The option
// flags of the dump are read from ConversionOptions.
struct Diagnostics : ConversionValues {
    bool optionTokenMarker = false;      // of the file-name walk
    std::int64_t greetingHour = 0;
    std::int64_t switchSCount = 0;       // count of the last switch examined
    std::int64_t innerLoopCounter = 0;   // inner loops such as the path analysis
};

}  // namespace noza
