#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace noza {

// First byte of a two-byte Shift-JIS character (code page 932).
constexpr bool isShiftJisLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Second byte of a two-byte character.
constexpr bool isShiftJisTrailByte(std::uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The bytes of the character at `i`: 2 for a first byte followed by a valid second byte, else
// 1. A first byte before anything else stands alone, so that the byte after it (a "/" or "\"
// among them) keeps its own meaning. `isLead` tells first bytes; the path analysis of the
// input checks counts only 80h to 9Fh.
constexpr std::size_t characterLength(std::string_view text, std::size_t i,
                                      bool (*isLead)(std::uint8_t) = isShiftJisLeadByte) {
    return i + 1 < text.size() && isLead(static_cast<std::uint8_t>(text[i])) &&
                   isShiftJisTrailByte(static_cast<std::uint8_t>(text[i + 1]))
               ? 2
               : 1;
}

// True when the bytes are Shift-JIS characters through and through: every first byte followed
// by a second byte, and none of the bytes code page 932 leaves unused (80h, A0h, FDh to FFh).
constexpr bool isWellFormedShiftJis(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i += characterLength(text, i)) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (characterLength(text, i) == 2) continue;
        if (isShiftJisLeadByte(b) || b == 0x80 || b == 0xA0 || b >= 0xFD) return false;
    }
    return true;
}

// ASCII letters in upper case, two-byte characters as they are (their second byte may look
// like a letter): how DOS folds a command tail and a file name.
inline std::string dosUpperCase(std::string_view text) {
    std::string folded(text);
    for (std::size_t i = 0; i < folded.size(); i += characterLength(folded, i))
        if (folded[i] >= 'a' && folded[i] <= 'z') folded[i] = static_cast<char>(folded[i] - 'a' + 'A');
    return folded;
}

// Whether a name matches a DOS wildcard pattern: "*" any run of characters, "?" any one
// character (a two-byte character is one), letters in any case.
inline bool matchesWildcard(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*') {
        for (std::size_t i = 0;; i += characterLength(name, i)) {
            if (matchesWildcard(pattern.substr(1), name.substr(i))) return true;
            if (i >= name.size()) return false;
        }
    }
    if (name.empty()) return false;
    const std::size_t p = characterLength(pattern, 0), n = characterLength(name, 0);
    if (!(pattern[0] == '?' ? true : dosUpperCase(pattern.substr(0, p)) == dosUpperCase(name.substr(0, n)))) return false;
    return matchesWildcard(pattern.substr(pattern[0] == '?' ? 1 : p), name.substr(n));
}

// The length of a DOS name's directory part: up to and including its last "\", "/" or ":" that
// is a character of its own; 0 when it has none.
inline std::size_t directoryLength(std::string_view dosName) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < dosName.size(); i += characterLength(dosName, i))
        if (dosName[i] == '\\' || dosName[i] == '/' || dosName[i] == ':') length = i + 1;
    return length;
}

inline bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// A DOS name in the one spelling that all its case-blind spellings share: ASCII letters upper
// case (the second byte of a two-byte character left alone), "/" as "\".
inline std::string dosNameKey(std::string_view dosName) {
    std::string key = dosUpperCase(dosName);
    for (std::size_t i = 0; i < key.size(); i += characterLength(key, i))
        if (key[i] == '/') key[i] = '\\';
    return key;
}

}  // namespace noza
