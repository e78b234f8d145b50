#include "platform/key_decoder.h"

namespace noza::platform {

namespace {

constexpr std::uint8_t escape = 0x1B;
constexpr Key otherSpecialKey{true, keyCode::otherSpecial};

std::optional<std::uint8_t> cursorCode(std::uint8_t final) {
    switch (final) {
        case 'A':
            return keyCode::cursorUp;
        case 'B':
            return keyCode::cursorDown;
        case 'C':
            return keyCode::cursorRight;
        case 'D':
            return keyCode::cursorLeft;
        default:
            return std::nullopt;
    }
}

Key specialFor(std::uint8_t final) {
    if (auto code = cursorCode(final)) return Key{true, *code};
    return otherSpecialKey;
}

}  // namespace

Key KeyDecoder::consume(std::size_t count, Key key) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    return key;
}

std::optional<Key> KeyDecoder::take(bool inputIdle) {
    if (bytes_.empty()) return std::nullopt;
    const std::uint8_t byte = bytes_.front();
    if (byte == escape) return takeEscape(inputIdle);
    if (byte == '\r' || byte == '\n') return consume(1, Key{false, keyCode::returnKey});
    return consume(1, Key{false, byte});
}

std::optional<Key> KeyDecoder::takeEscape(bool inputIdle) {
    if (bytes_.size() == 1) {
        if (!inputIdle) return std::nullopt;
        return consume(1, Key{false, escape});
    }
    switch (bytes_[1]) {
        case '[':
            return takeControlSequence(inputIdle);
        case 'O':
            // SS3: exactly one more byte (cursor keys in application mode, F1 to F4).
            if (bytes_.size() >= 3) return consume(3, specialFor(bytes_[2]));
            if (!inputIdle) return std::nullopt;
            return consume(2, otherSpecialKey);
        case escape:
            // Escape pressed twice: the first one stands alone.
            return consume(1, Key{false, escape});
        default:
            // ESC and one key: the key with Alt held.
            return consume(2, otherSpecialKey);
    }
}

std::optional<Key> KeyDecoder::takeControlSequence(bool inputIdle) {
    // The Linux console sends F1 to F5 as ESC [ [ and one letter.
    if (bytes_.size() >= 3 && bytes_[2] == '[') {
        if (bytes_.size() >= 4) return consume(4, otherSpecialKey);
        if (!inputIdle) return std::nullopt;
        return consume(3, otherSpecialKey);
    }
    // Parameters and intermediates (20h to 3Fh) up to one final byte (40h to 7Eh); a modified
    // cursor key such as ESC [ 1 ; 5 A is still that cursor key.
    for (std::size_t i = 2; i < bytes_.size(); ++i) {
        const std::uint8_t b = bytes_[i];
        if (b >= 0x40 && b <= 0x7E) return consume(i + 1, specialFor(b));
        // A byte that cannot stand in a sequence cuts it off and is a key of its own.
        if (b < 0x20 || b > 0x7E) return consume(i, otherSpecialKey);
    }
    if (!inputIdle) return std::nullopt;
    return consume(bytes_.size(), otherSpecialKey);
}

}  // namespace noza::platform
