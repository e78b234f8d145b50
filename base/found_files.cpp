#include "base/found_files.h"

#include <algorithm>

#include "base/shift_jis.h"

namespace noza {

namespace {

bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

// A name up to its last point, or whole.
std::string_view stemOf(std::string_view leaf) { return leaf.substr(0, std::min(leaf.rfind('.'), leaf.size())); }

}  // namespace

std::string dosLeafFormOf(std::string_view leaf) {
    std::string form;
    for (std::size_t i = 0; i < leaf.size(); i += characterLength(leaf, i)) {
        const std::size_t length = characterLength(leaf, i);
        const auto b = static_cast<std::uint8_t>(leaf[i]);
        const bool lone = length == 1 && (isShiftJisLeadByte(b) || b == 0x80 || b == 0xA0 || b >= 0xFD);
        const bool mark = i == 0 && (b == '-' || b == '/');
        const bool meaning = b < 0x20 || b == 0x7F || std::string_view("\\/: *?").find(static_cast<char>(b)) != std::string_view::npos;
        form += lone || mark || (length == 1 && meaning) ? std::string("_") : std::string(leaf.substr(i, length));
    }
    if (form.find('.') == std::string::npos) form += '.';
    return form;
}

bool matchesDosForm(std::string_view pattern, std::string_view form) {
    if (matchesWildcard(pattern, form)) return true;
    return form.ends_with('.') && matchesWildcard(pattern, form.substr(0, form.size() - 1));
}

bool hasLowerCaseExtension(std::string_view hostName) {
    auto caseOf = [](std::string_view s) -> std::optional<bool> {
        bool lower = false;
        for (char c : s) {
            if (isAsciiUpper(c)) return false;
            lower = lower || isAsciiLower(c);
        }
        return lower ? std::optional<bool>(true) : std::nullopt;
    };
    const std::size_t extension = std::min(hostName.rfind('.'), hostName.size());
    if (auto c = caseOf(hostName.substr(extension))) return *c;
    return caseOf(hostName.substr(0, extension)).value_or(false);
}

void FoundFiles::add(const FoundFile& file) {
    const std::string key = dosNameKey(file.dosName);
    const std::size_t cut = directoryLength(key);
    byName_[key] = file;
    byStem_[key.substr(0, cut) + std::string(stemOf(std::string_view(key).substr(cut)))] = file;
    directories_[key.substr(0, cut)] = file.directory;
}

std::optional<FoundFiles::Place> FoundFiles::find(std::string_view dosName) const {
    const std::string key = dosNameKey(dosName);
    if (const auto f = byName_.find(key); f != byName_.end()) return Place{f->second.directory, f->second.leaf, true};
    const std::size_t cut = directoryLength(key);
    const std::string_view leaf = std::string_view(key).substr(cut);
    const auto directory = directories_.find(key.substr(0, cut));
    if (directory == directories_.end()) return std::nullopt;
    // SONG.OLD beside a song found as "my song.rcp" is "my song.old", its extension in the
    // song's letter case.
    if (const auto s = byStem_.find(key.substr(0, cut) + std::string(stemOf(leaf))); s != byStem_.end()) {
        const std::string_view extension = leaf.substr(stemOf(leaf).size());
        const bool lower = hasLowerCaseExtension(s->second.leaf);
        std::string host(stemOf(s->second.leaf));
        for (char c : extension) host += lower && isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
        return Place{s->second.directory, host, false};
    }
    return Place{directory->second, std::nullopt, false};
}

}  // namespace noza
