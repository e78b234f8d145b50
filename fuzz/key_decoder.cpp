// The key decoder on any byte stream: every key taken comes from the bytes given, and taking
// keys always ends.
#include <cstdint>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    noza::platform::KeyDecoder decoder;
    std::size_t keys = 0;
    for (std::size_t i = 0; i < size; ++i) {
        decoder.push(data[i]);
        while (decoder.take(data[i] & 1)) ++keys;
    }
    while (decoder.take(true)) ++keys;
    if (keys > size) __builtin_trap();
    return 0;
}
