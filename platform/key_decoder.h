#pragma once
#include <cstdint>
#include <deque>
#include <optional>

#include "screen/screen.h"

namespace noza::platform {

// Turns the bytes a terminal sends into keys: the cursor keys (ESC [ A to D, and ESC O A to D
// as terminals send them in application mode) become the special keys 72, 80, 77 and 75, CR
// and LF both become Return, every other escape sequence one special key of no meaning, and
// every other byte an ordinary key of that byte.
class KeyDecoder {
public:
    void push(std::uint8_t byte) { bytes_.push_back(byte); }
    bool empty() const { return bytes_.empty(); }

    // The next key from the bytes pushed so far. The start of an escape sequence gives nothing
    // until the rest arrives or `inputIdle` says no more is coming soon: only then is a lone
    // ESC the Escape key, and a cut-off sequence just some special key.
    std::optional<Key> take(bool inputIdle);

private:
    std::optional<Key> takeEscape(bool inputIdle);
    std::optional<Key> takeControlSequence(bool inputIdle);
    Key consume(std::size_t count, Key key);

    std::deque<std::uint8_t> bytes_;
};

}  // namespace noza::platform
