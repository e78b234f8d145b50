#include "frame/run_sequence.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <vector>
#include <string>

#include "frame/song_conversion.h"
#include "frame/input_files.h"
#include "frame/command_tail.h"
#include "base/error.h"
#include "frame/error_reporter.h"
#include "frame/greeting.h"
#include "base/progress.h"
#include "frame/texts.h"
#include "base/shift_jis.h"

namespace noza {

namespace {

// The log form of the run's progress: the log lines printed, the events let go.
class LogProgress final : public Progress {
public:
    explicit LogProgress(Console& console) : console_(console) {}
    void logLine(std::string_view text, std::string_view value) override { console_.printLine(text, value); }
    void logForm(const LogForm& form, std::span<const std::string_view> values) override {
        console_.printForm(form, values);
    }

private:
    Console& console_;
};

void printPage(Console& console, std::span<const std::string_view> lines) {
    for (std::string_view line : lines) console.printLine(line);
}

void printOptionsPage(Console& console, bool logMode) {
    // Lines numbered 1 (/A and /E) are for users who also ask for the log.
    for (const NumberedText& line : text::optionsPage)
        if (line.number == 0 || logMode) console.printLine(line.text);
}

TailSplit splitTailAmong(FileServices& files, std::string_view tail) {
    return splitTail(tail, [&files](std::string_view name) { return files.exists(name); });
}

// Returns true when the run goes on to a conversion, false when a help page ended it.
bool examineCommandTail(RunContext& run, const std::string& tail, const TailSplit& split) {
    const std::string& switches = split.switches;
    if (tail.empty()) {
        run.options.logMode = true;
        run.host.console.printLine("");
        printBanner(run.host.console);
        run.host.console.printLine("");
        raise(errorCode::noRcpFileName);
    }
    OptionExamination exam = examineOptions(switches);
    run.options = exam.options;
    run.diagnostics.switchSCount = exam.lastSwitchCount;
    switch (exam.action) {
        case TailAction::helpPage:
            printPage(run.host.console, text::helpPage);
            return false;
        case TailAction::optionsPage:
            printOptionsPage(run.host.console, run.options.logMode);
            return false;
        case TailAction::convert:
            break;
    }
    if (exam.reporterOutOfCharge) run.reporterInCharge = false;
    // A switch the program does not know may be a name it took apart: nothing is read then.
    if (const std::optional<std::string> unknown = unknownSwitch(switches)) raise(errorCode::unknownSwitch, *unknown);
    if (run.chosenOptions != nullptr) {
        run.options = *run.chosenOptions;
    } else if (exam.showOptionScreen) {
        run.options = run.host.display.chooseOptions(run.options, split.cm6Name);
        run.screenShown = true;
    }
    return true;
}

// The tail is upper case, as DOS gives it, while two files may differ only in letter case: the
// name means first the file spelled as typed (or as a folder's listing spells it), and with the
// extension added in the case of the name.
void preferTypedSpelling(FileServices& files, std::string_view rawTail, const FileNameWalk& walk) {
    const std::size_t start = rawTail.find_first_not_of(' ') + walk.start;
    const std::string_view typed = rawTail.substr(start, walk.name.size());
    const auto has = [&](char from, char to) {
        return std::any_of(typed.begin(), typed.end(), [=](char c) { return c >= from && c <= to; });
    };
    const bool lowerCase = has('a', 'z') && !has('A', 'Z');
    files.preferSpelling(typed);
    files.preferSpelling(completedRcpName(typed, lowerCase));
}

// `song`, when given, is the song of the run, found by the host (a folder's match): the tail then
// gives only the switches and the CM6 file.
void runSteps(RunContext& run, std::string_view rawTail, const std::string* song) {
    Console& console = run.host.console;
    const std::string tail = normaliseTail(rawTail);
    // The one line that scripts and packagers look for, with nothing around it.
    const LongOption spelledOut = longOption(tail);
    if (spelledOut == LongOption::version) {
        console.printLine(text::versionAnswer);
        return;
    }

    const int hour = run.host.clock.hour();
    run.diagnostics.greetingHour = hour;
    const Greeting greeting = greetingFor(hour);
    console.printLine(greeting.firstLine);
    // In two parts, each a text of the table, as the console prints its own texts at once.
    console.printLine(greeting.secondOpening, greeting.secondClosing);

    if (spelledOut == LongOption::help) {
        printPage(console, text::helpPage);
        return;
    }
    const TailSplit split = splitTailAmong(run.host.files, tail);
    if (!examineCommandTail(run, tail, split)) return;

    LogProgress logProgress(console);
    Progress* progress = &logProgress;
    if (run.options.logMode) {
        printBanner(console);
    } else {
        progress = &run.host.display.openProgress(run.options);
        run.screenShown = true;
        run.host.display.showGreeting(greeting.firstLine, greeting.secondLine());
    }

    const FileNameWalk& walk = split.walk;
    run.diagnostics.optionTokenMarker = walk.optionTokenMarker;
    run.diagnostics.loopCounter = walk.position;
    if (walk.name.empty()) raise(errorCode::noRcpFileName);
    if (song == nullptr) preferTypedSpelling(run.host.files, rawTail, walk);

    run.song = SongOutcome::unchanged;
    RunFiles files(run.host.files, [&run] { run.song = SongOutcome::convertedAsWorkFile; });
    CheckedFiles checked = checkInputFiles(song != nullptr ? *song : walk.name, run.options, files, *progress,
                                           run.diagnostics, {split.cm6Name, split.gsdName});
    convertSong(checked, run.options, files, *progress, run.diagnostics);
    run.song = run.options.keepWorkFile ? SongOutcome::convertedAsWorkFile : SongOutcome::converted;
    run.leftOut = checked.leftOut;

    closingSequence(run);
}

// 0 after a help page or a conversion, else the code of whatever ended the run.
ErrorCode runCatchingFaults(RunContext& run, std::string_view rawTail, const std::string* song) {
    try {
        runSteps(run, rawTail, song);
        return 0;
    } catch (const NozaError& e) {
        run.subject = e.subject();
        return e.code();
    } catch (const std::bad_alloc&) {
        return errorCode::outOfMemory;
    } catch (const std::exception&) {
        // Any other fault of the run is the machine's "illegal function call".
        return errorCode::illegalFunctionCall;
    }
}

// One song from the greeting to the closing sequence; `used` learns the options it ran with.
// `song`: the song found by the host, else the tail names it.
int runSong(Host& host, std::string_view rawTail, RunOutcome* outcome, const ConversionOptions* chosen,
            ConversionOptions* used, const std::string* song = nullptr) {
    RunContext run(host);
    run.chosenOptions = chosen;
    const ErrorCode code = runCatchingFaults(run, rawTail, song);
    if (outcome != nullptr) *outcome = {run.song, run.subject, run.options.logMode, code, {}, run.leftOut};
    if (used != nullptr) *used = run.options;
    if (code == 0) return 0;
    // Under /E the raw error goes on to the host's own handling.
    if (!run.reporterInCharge) raise(code, run.subject);
    return reportError(run, code);
}

// Every song of a folder that the name's wildcard matches, one after the other, each run as if
// it had been named alone, then ノザちゃん's summary. Each song is handed to its run as the file
// the host found, never as a name to be read again: nothing in a file's name is a switch, a
// directory or a second name. The status is that of the first song that was not converted.
int runFolder(Host& host, const std::string& tail, const TailSplit& split, bool keepWorkFile, RunOutcome* outcome) {
    std::vector<FoundFile> songs;
    for (FoundFile& found : host.files.matching(split.walk.name)) {
        const std::string key = dosNameKey(found.dosName.substr(directoryLength(found.dosName)));
        if (key == workFileName || key == addressReportFileName) continue;  // the program's own files
        // Nor is the CM6 or GSD file named for all a song of the folder.
        host.files.nameFile(found);
        if (!split.cm6Name.empty() && host.files.sameFile(found.dosName, split.cm6Name)) continue;
        if (!split.gsdName.empty() && host.files.sameFile(found.dosName, split.gsdName)) continue;
        songs.push_back(std::move(found));
    }
    if (songs.empty()) return runSong(host, tail, outcome, nullptr, nullptr);  // "not found" for the pattern

    std::optional<ConversionOptions> chosen;
    // Each song that was not converted, by the file its failure concerned (a CM6 file that is
    // missing, say), else by its own name.
    std::vector<std::pair<std::string, ErrorCode>> refused;
    std::optional<NozaError> firstRawError;
    for (const FoundFile& song : songs) {
        // With /R every result is NOZA.RCP: a second song would replace the first one's.
        if ((chosen ? chosen->keepWorkFile : keepWorkFile) && (chosen || songs.size() > 1)) {
            refused.emplace_back(song.dosName, errorCode::keptWorkFileInFolder);
            continue;
        }
        host.files.nameFile(song);
        ConversionOptions used;
        RunOutcome ran;
        ErrorCode status = 0;
        try {
            status = static_cast<ErrorCode>(runSong(host, tail, &ran, chosen ? &*chosen : nullptr, &used, &song.dosName));
        } catch (const NozaError& e) {  // /E: the others still go on
            status = e.code();
            ran.subject = e.subject();
            if (!firstRawError) firstRawError.emplace(status, ran.subject.empty() ? song.dosName : ran.subject);
        }
        if (!chosen) chosen = used;
        if (outcome != nullptr) {
            outcome->logMode = used.logMode;
            outcome->leftOut.insert(outcome->leftOut.end(), ran.leftOut.begin(), ran.leftOut.end());
        }
        if (status == 0) continue;
        refused.emplace_back(ran.subject.empty() ? song.dosName : ran.subject, status);
        // A message ends without a line end; the next song starts on a line of its own.
        if (used.logMode && messageFor(status) && !firstRawError) host.console.printLine("");
    }

    Console& console = host.console;
    console.printLine("");
    console.printLine(text::folderSummaryLine);
    console.printLine(std::string(text::folderConvertedOpening) + std::to_string(songs.size() - refused.size()) +
                      std::string(text::folderConvertedClosing));
    for (const auto& [song, code] : refused) {
        const std::optional<std::string_view> message = messageFor(code);
        const std::string name = dosUpperCase(song);
        const std::string said = message ? messageNaming(*message, name, true) : "RC:" + std::to_string(code);
        console.printLine(std::string(text::folderRefusedOpening) + name + (said.starts_with(' ') ? "" : " ") + said);
    }
    if (outcome != nullptr) {
        outcome->unconverted = refused;
        if (!refused.empty()) {
            outcome->subject = refused.front().first;
            outcome->code = refused.front().second;
        }
    }
    if (firstRawError) throw *firstRawError;
    return refused.empty() ? 0 : refused.front().second;
}

}  // namespace

int runNoza(Host& host, std::string_view rawTail, RunOutcome* outcome) {
    const std::string tail = normaliseTail(rawTail);
    const TailSplit split = splitTailAmong(host.files, tail);
    const OptionExamination exam = examineOptions(split.switches);
    const std::string& name = split.walk.name;
    // A wildcard in the song's name converts a folder of songs; a help page is printed once, and
    // an unknown switch refused once.
    if (hasWildcard(name) && exam.action == TailAction::convert && !unknownSwitch(split.switches) &&
        longOption(tail) == LongOption::none)
        return runFolder(host, tail, split, exam.options.keepWorkFile, outcome);
    return runSong(host, rawTail, outcome, nullptr, nullptr);
}

}  // namespace noza
