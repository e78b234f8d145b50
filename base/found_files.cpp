/*
 * Turns host file names into DOS names and leads those names back to the files they came from. A
 * found file is entered under three keys, and a lookup tries them from the narrowest to the
 * widest: full name, name without extension, directory. Entries and lookups both go through
 * dosNameKey, so their keys can be compared.
 */
#include "base/found_files.h"

#include <algorithm>

#include "base/shift_jis.h"

namespace noza {

namespace {


// A name up to its last point, or whole.
std::string_view stemOf(std::string_view leaf) { return leaf.substr(0, std::min(leaf.rfind('.'), leaf.size())); }

}  // namespace

// Characters are taken whole, so the second byte of a pair is never tested by itself, even where
// it equals "\". "-my song" becomes "_my_song.": the leading mark and the blank are replaced and
// the point is added.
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

// The latest file wins under each key: after SONG.RCP and then SONG.MID, SONG.OLD follows the stem
// entry of SONG.MID, while both full names still lead to their own files.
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
    if (const auto s = byStem_.find(key.substr(0, cut) + std::string(stemOf(leaf))); s != byStem_.end())
        return Place{s->second.directory,
                     withHostExtension(std::string_view(s->second.leaf), leaf.substr(stemOf(leaf).size())), false};
    // Without a leaf the caller puts in the DOS name's own file part, as
    // MemoryFileServices::stored does.
    return Place{directory->second, std::nullopt, false};
}

}  // namespace noza
