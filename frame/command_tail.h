#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/conversion_options.h"

namespace noza {

// The command tail as the program sees it: leading blanks dropped, cut at the first NUL or CR,
// ASCII letters upper-cased except the second bytes of two-byte characters.
std::string normaliseTail(std::string_view raw);

// The count of a switch letter: the 1-based position of "/" + letter in the whole tail plus
// that of "-" + letter, each 0 when absent. The switch is present when the count is above 0.
std::int64_t switchCount(std::string_view tail, char letter);

enum class TailAction { convert, helpPage, optionsPage };

struct OptionExamination {
    TailAction action = TailAction::convert;
    ConversionOptions options;
    bool reporterOutOfCharge = false;  // /E
    bool showOptionScreen = false;     // neither /S nor log mode
    std::int64_t lastSwitchCount = 0;  // the count of S, the last switch examined
};

// Examines a non-empty tail: every switch searched over the whole tail, in a fixed order; a
// help switch wins over /D, which wins over the rest.
OptionExamination examineOptions(std::string_view tail);

// The switches that give these options, the inverse of examineOptions: /M for the log, /A,
// and one letter for each item of the option screen whose answer is not the first choice.
std::string switchesFor(const ConversionOptions& options);

struct FileNameWalk {
    std::string name;  // empty when the tail holds no name
    bool optionTokenMarker = false;
    std::int64_t position = 0;  // bytes walked
    std::size_t start = 0;      // where the name begins in the tail
};

// The first word of the tail that is not part of an option token. A token runs from its "/"
// or "-" to the next blank, also inside a word.
FileNameWalk extractFileName(std::string_view tail);

// The options of today's command lines, spelled out: "--HELP" and "--VERSION" as words of their
// own (the tail is upper case). What they ask for, or convert when the tail holds neither.
enum class LongOption { none, help, version };
LongOption longOption(std::string_view tail);

// The letters that may follow "/" or "-".
inline constexpr std::string_view switchLetters = "?ABCDEGHLMNORSVW";

// The song's name and the tail its switches are searched in. The first word that begins with
// neither "/" nor "-" is the name whole, hyphens and all, when it names an existing song (as
// typed or with .RCP: `exists` says whether a name leads to anything) (MY-SONG.RCP), and it is
// then no place for switches; otherwise the walk of the tail finds the name, as it always did.
// A later word that ends in .CM6, or that names an existing file with .CM6 added (SOUND for
// SOUND.CM6), names the CM6 file of the run (SONG SOUND.CM6 /M) and holds no switches either; so
// does a later word that ends in .GSD, which names the GSD file of the run.
struct TailSplit {
    FileNameWalk walk;
    std::string switches;  // the tail, with a name word that holds "/" or "-" blanked out
    std::string cm6Name;   // the CM6 file of the run, when a further name gives one
    std::string gsdName;   // the GSD file of the run, when a further name gives one
};
TailSplit splitTail(std::string_view tail, const std::function<bool(std::string_view)>& exists);

// The first switch of the tail whose letter the program does not know ("/Y", "-X", a "-" alone),
// whole to the end of its word or the next "/" ("--VERBOSE"), or nothing.
std::optional<std::string> unknownSwitch(std::string_view switches);

}  // namespace noza
