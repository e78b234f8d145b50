#pragma once
#include <cstddef>
#include <cstring>

namespace noza {

// A few bytes copied without a call: a log line's parts, a moved event, mostly shorter than 64
// bytes. The pieces overlap where the size is no multiple of theirs, and read nothing past the
// end of `source`.
[[gnu::always_inline]] inline void copyFew(void* destination, const void* source, std::size_t n) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (n >= 16) {
        if (n > 64) {
            std::memcpy(to, from, n);
            return;
        }
        std::memcpy(to, from, 16);
        if (n > 32) {
            std::memcpy(to + 16, from + 16, 16);
            std::memcpy(to + n - 32, from + n - 32, 16);
        }
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

}  // namespace noza
