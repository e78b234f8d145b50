#pragma once
// Files the host has found for a run (a song a folder's wildcard matched, a file a word of the
// command line names) and the DOS names the run knows them by: the run names such a file, and
// the host leads that name to the file itself, never reading the name again as text.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace noza {

struct FoundFile {
    std::string dosName;    // the run's name for it: its own name, made a DOS name where it is none
    std::string directory;  // where it stands, in the host's own terms
    std::string leaf;       // its own name there, in the host's own terms
};

// A file's name (Shift-JIS bytes) as one part of a DOS name: every character a DOS name cannot
// hold in its file part, or that would mean something else there, becomes "_": a separator ("\",
// "/"), a drive's ":", a blank, a wildcard, a control byte, a byte that is no Shift-JIS
// character, and a "-" or "/" at its start (a switch's mark). A point where it has no extension
// marks that it has none: `TEST` is "TEST.", so that ".RCP" is not added to it. Letters keep
// their case.
std::string dosLeafFormOf(std::string_view shiftJisLeaf);

// Whether a DOS wildcard pattern matches a name made by dosLeafFormOf (upper case), a name
// without extension also without its point (`*` and `?` match `X.` as they match `X`).
bool matchesDosForm(std::string_view pattern, std::string_view form);

// The extension the song takes beside the converted song: SONG.RCP is kept as SONG.OLD.
inline constexpr std::string_view oldExtension = ".OLD";

// Whether the user spells this host name's extension (from its last point) in lower case; an
// extension without letters (".001"), or none, goes by the rest of the name.
template <class Char>
bool hasLowerCaseExtension(std::basic_string_view<Char> hostName) {
    const auto caseOf = [](std::basic_string_view<Char> part) -> std::optional<bool> {
        bool lower = false;
        for (Char c : part) {
            if (c >= 'A' && c <= 'Z') return false;
            lower = lower || (c >= 'a' && c <= 'z');
        }
        return lower ? std::optional<bool>(true) : std::nullopt;
    };
    const std::size_t extension = std::min(hostName.rfind(Char('.')), hostName.size());
    if (const std::optional<bool> c = caseOf(hostName.substr(extension))) return *c;
    return caseOf(hostName.substr(0, extension)).value_or(false);
}
inline bool hasLowerCaseExtension(std::string_view hostName) { return hasLowerCaseExtension<char>(hostName); }

// The host's name for a name made from a file's DOS name with another extension (SONG.OLD for
// SONG.RCP, SONG.CM6): the host name `hostLeaf` up to its last point, or whole, and the DOS
// name's extension (ASCII, from its point) in the letter case the user spells the host name's
// own in. "my song.rcp" with ".OLD" is "my song.old", "TUNE.RC" "TUNE.OLD", "notes" "notes.old".
template <class Char>
std::basic_string<Char> withHostExtension(std::basic_string_view<Char> hostLeaf, std::string_view extension) {
    const bool lower = hasLowerCaseExtension(hostLeaf);
    std::basic_string<Char> name(hostLeaf.substr(0, std::min(hostLeaf.rfind(Char('.')), hostLeaf.size())));
    for (char c : extension) name += static_cast<Char>(lower && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name;
}

// The files found for a run by their DOS names. The name of a found file leads to that file; a
// name made from it with another extension (SONG.OLD, SONG.CM6) to the name of the same host
// stem with that extension beside it; any other name of its DOS directory into its host
// directory. A file found later under the same name, or the same stem, stands for it from then on.
class FoundFiles {
public:
    void add(const FoundFile& file);

    struct Place {
        std::string directory;
        std::optional<std::string> leaf;  // the host name there, when the found file gives it
        bool exact = false;               // the found file itself: no other spelling is looked for
    };
    std::optional<Place> find(std::string_view dosName) const;

private:
    std::map<std::string, FoundFile> byName_;         // by the DOS name's key
    std::map<std::string, FoundFile> byStem_;         // by the key of the name without its extension
    std::map<std::string, std::string> directories_;  // host directories by the DOS directory's key
};

}  // namespace noza
