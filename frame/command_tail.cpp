/*
 * Reads the DOS command tail by searching one string. normaliseTail comes first, because the other
 * searches look for upper-case letters and split words at blanks. splitTail then picks out the
 * song, CM6 and GSD names and returns a copy of the tail in which a song name holding marks, and
 * the further names, are overwritten with blanks. examineOptions and unknownSwitch can search that
 * copy without taking a hyphen in such a name for a switch.
 */
#include "frame/command_tail.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/shift_jis.h"
#include "frame/input_files.h"

namespace noza {

std::string normaliseTail(std::string_view raw) {
    const std::size_t start = raw.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    // DOS ends the tail at its carriage return; a NUL ends it as well.
    const std::string_view tail = raw.substr(start, raw.find_first_of(std::string_view("\0\r", 2), start) - start);
    return dosUpperCase(tail);
}

// Only the first place of each form counts: "/S -S" gives 1 + 4 = 5. This is a plain substring
// search, so "MY-SONG" counts as -S too, with 3.
std::int64_t switchCount(std::string_view tail, char letter) {
    auto position = [&](char mark) -> std::int64_t {
        const char text[2] = {mark, letter};
        std::size_t p = tail.find(std::string_view(text, 2));
        return p == std::string_view::npos ? 0 : static_cast<std::int64_t>(p) + 1;
    };
    return position('/') + position('-');
}

OptionExamination examineOptions(std::string_view tail) {
    OptionExamination result;
    ConversionOptions& o = result.options;
    auto present = [&](char letter) { return switchCount(tail, letter) > 0; };

    o.logMode = present('M');
    // Log mode is set before this return, so it holds for the help and options pages too; the
    // other options keep their defaults there.
    if (present('?') || present('H')) {
        result.action = TailAction::helpPage;
        return result;
    }
    if (present('D')) {
        result.action = TailAction::optionsPage;
        return result;
    }
    o.addressReport = present('A');
    o.bank127 = !present('B');
    o.cm64Reset = present('C');
    result.reporterOutOfCharge = present('E');
    o.gsSetup = !present('G');
    o.lcdColours = present('L');
    o.cm6NameFromRcp = present('O');
    o.keepWorkFile = present('R');
    o.gsdFile = !present('N');
    o.exclusiveStep = present('V') ? slowExclusiveStep : normalExclusiveStep;
    o.earlyModulePacing = present('W');
    result.lastSwitchCount = switchCount(tail, 'S');
    result.showOptionScreen = result.lastSwitchCount == 0 && !o.logMode;
    return result;
}

std::string switchesFor(const ConversionOptions& o) {
    // /E and /S have no entry, since they set no field of ConversionOptions. B, G and N are
    // negated because those letters turn something off.
    const std::pair<bool, char> switches[] = {
        {o.logMode, 'M'},       {o.addressReport, 'A'},  {!o.bank127, 'B'},     {o.cm64Reset, 'C'},
        {!o.gsSetup, 'G'},      {o.lcdColours, 'L'},     {o.cm6NameFromRcp, 'O'}, {o.keepWorkFile, 'R'},
        {o.exclusiveStep == slowExclusiveStep, 'V'}, {o.earlyModulePacing, 'W'}, {!o.gsdFile, 'N'},
    };
    std::string tail;
    for (const auto& [present, letter] : switches) {
        if (!present) continue;
        if (!tail.empty()) tail += ' ';
        tail += '/';
        tail += letter;
    }
    return tail;
}

FileNameWalk extractFileName(std::string_view tail) {
    FileNameWalk walk;
    for (char c : tail) {
        ++walk.position;
        if (c == '/' || c == '-') walk.optionTokenMarker = true;
        // The blank that ends the name is counted before the break: "/M SONG /A" gives start 3 and
        // position 8. Breaking here also leaves the marker set after "MY-SONG ", whose name is
        // just "MY".
        if (!walk.name.empty() && c == ' ') break;
        if (!walk.optionTokenMarker && c != ' ') {
            if (walk.name.empty()) walk.start = static_cast<std::size_t>(walk.position - 1);
            walk.name += c;
        }
        if (walk.optionTokenMarker && c == ' ') walk.optionTokenMarker = false;
    }
    return walk;
}

}  // namespace noza

namespace noza {

LongOption longOption(std::string_view tail) {
    LongOption found = LongOption::none;
    for (std::size_t start = tail.find_first_not_of(' '); start != std::string_view::npos;
         start = tail.find_first_not_of(' ', std::min(tail.find(' ', start), tail.size()))) {
        const std::string_view word = tail.substr(start, tail.find(' ', start) - start);
        if (word == "--HELP") return LongOption::help;
        // Remembered rather than returned, so that a later --HELP still wins.
        if (word == "--VERSION") found = LongOption::version;
    }
    return found;
}

namespace {

struct Word {
    std::size_t start, end;
};

// The words of the tail that begin with neither "/" nor "-".
std::vector<Word> nameWords(std::string_view tail) {
    std::vector<Word> words;
    for (std::size_t start = tail.find_first_not_of(' '); start != std::string_view::npos;) {
        // The last word has no blank after it; the clamp turns npos into the tail's size, from
        // which the next search finds nothing and ends the loop.
        const std::size_t end = std::min(tail.find(' ', start), tail.size());
        if (tail[start] != '/' && tail[start] != '-') words.push_back({start, end});
        start = tail.find_first_not_of(' ', end);
    }
    return words;
}

}  // namespace

TailSplit splitTail(std::string_view tail, const std::function<bool(std::string_view)>& exists) {
    TailSplit split{extractFileName(tail), std::string(tail), {}, {}};
    const auto namesASong = [&](std::string_view word) { return exists(word) || exists(completedRcpName(word)); };
    const std::vector<Word> words = nameWords(tail);
    const auto text = [&](const Word& w) { return tail.substr(w.start, w.end - w.start); };
    if (!words.empty()) {
        const Word& first = words.front();
        // Without a file to back it, MY-SONG keeps the walk's reading: the name MY and the switch
        // -S.
        if (text(first).find_first_of("/-") != std::string_view::npos && namesASong(text(first))) {
            split.walk.name = std::string(text(first));
            split.walk.start = first.start;
            split.walk.position = static_cast<std::int64_t>(first.end);
            split.walk.optionTokenMarker = false;
            // One blank for each byte keeps the length, so the offsets of later words, taken from
            // the tail, still fit this copy.
            split.switches.replace(first.start, first.end - first.start, first.end - first.start, ' ');
        }
    }
    for (const Word& w : words) {
        // The song's own word is never taken for a CM6 or GSD name, whichever way the name was
        // found.
        const bool holdsTheName = w.start <= split.walk.start && split.walk.start < w.end && !split.walk.name.empty();
        if (holdsTheName) continue;
        // The first word that ends in .GSD names the GSD file.
        if (split.gsdName.empty() && text(w).ends_with(".GSD")) {
            split.gsdName = std::string(text(w));
            split.switches.replace(w.start, w.end - w.start, w.end - w.start, ' ');
            continue;
        }
        // The loop goes on after the CM6 name is found, as a GSD name may still follow.
        if (!split.cm6Name.empty()) continue;
        // SOUND for SOUND.CM6, as SONG is SONG.RCP.
        const std::string completed = withExtension(text(w), ".CM6");
        // withExtension replaces an extension that is there, so only a word without one grows by
        // four: SOUND goes from 5 to 9 bytes, while SOUND.TXT becomes SOUND.CM6 and stays at 9.
        const bool bare = completed.size() == text(w).size() + 4 && completed.starts_with(text(w));
        if (!text(w).ends_with(".CM6") && !(bare && exists(completed))) continue;
        split.cm6Name = text(w).ends_with(".CM6") ? std::string(text(w)) : completed;
        split.switches.replace(w.start, w.end - w.start, w.end - w.start, ' ');
    }
    return split;
}

std::optional<std::string> unknownSwitch(std::string_view switches) {
    for (std::size_t i = 0; i < switches.size(); i += characterLength(switches, i)) {
        if (switches[i] != '/' && switches[i] != '-') continue;
        const std::size_t next = i + 1;
        // Only the letter right after the mark is judged, so "/MX" passes as /M. "--HELP" is
        // unknown here, since "-" is not among the letters; longOption is what recognises it.
        if (next < switches.size() && switches[next] != ' ' && switchLetters.find(switches[next]) != std::string_view::npos)
            continue;
        // Named whole, to the end of its word or the next "/": --VERBOSE, not "--".
        std::size_t end = next;
        while (end < switches.size() && switches[end] != ' ' && switches[end] != '/') end += characterLength(switches, end);
        return std::string(switches.substr(i, end - i));
    }
    return std::nullopt;
}

}  // namespace noza
