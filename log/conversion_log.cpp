/*
 * Turns the events of a conversion into log lines, and passes some of them on to Progress as well.
 * A table indexed by step number supplies the lines that begin a step and the number of step ends
 * that close it; the calls between the two log the values read or written. The state that changes
 * between calls is reportOpen_: the first set-up file sets it, and the end of the exclusives step
 * clears it. The two free functions log file steps and renames in the same style, for the code
 * that opens, closes and renames files.
 */
#include "log/conversion_log.h"

#include <array>
#include <iterator>
#include <utility>
#include <span>

#include "base/number_text.h"
#include "log/texts.h"

namespace noza {

namespace {

// Each step's lines: the ones it begins with, and how many step ends it closes with (the last
// step closes the groups the conversion opened).
struct StepLines {
    // A slot left out stays null and is skipped. Two slots are needed where a group line comes
    // before the step's own, as for copyToTrackCount.
    std::array<const std::string_view*, 2> start{};
    // Zero leaves a group open for the steps that follow, as restInsertion and restGroup do.
    int ends = 1;
};

// A row's place must equal its step's number, because linesOf looks at the place alone. A new step
// needs its row at the same position.
constexpr std::pair<ConversionStep, StepLines> stepTable[] = {
    {ConversionStep::copyToTitle, {{&text::copyToTitleStart}}},
    {ConversionStep::title, {{&text::titleStart}}},
    {ConversionStep::copyToTempo, {{&text::copyToTempoStart}}},
    {ConversionStep::tempo, {{&text::tempoStart}}},
    {ConversionStep::copyToFileName, {{&text::copyToFileNameStart}}},
    {ConversionStep::fileNameBlanking, {{&text::fileNameBlankingStart}}},
    {ConversionStep::copyToTrackCount, {{&text::trackCountGroup, &text::copyToTrackCountStart}}},
    {ConversionStep::trackCount, {{&text::trackCountStart}}},
    {ConversionStep::copyToTrackData, {{&text::copyToTrackDataStart}}},
    {ConversionStep::trackSize, {{&text::trackSizeStart}}},
    {ConversionStep::setupTrackSearch, {{&text::setupTrackSearchStart}}},
    {ConversionStep::trackSizeCheck, {{&text::trackSizeCheckStart}}},
    {ConversionStep::copyToMemo, {{&text::copyToMemoStart}}},
    {ConversionStep::memo, {{&text::memoStart}}},
    {ConversionStep::pseudoTempo, {{&text::pseudoTempoStart}}},
    {ConversionStep::exclusives, {{&text::exclusiveStart}}},
    {ConversionStep::normalTempo, {{&text::normalTempoStart}}},
    {ConversionStep::laBank, {{&text::laBankGroup, &text::laBankStart}}},
    {ConversionStep::restInsertion, {{&text::restInsertionGroup}, 0}},
    {ConversionStep::restGroup, {{&text::restGroup}, 0}},
    {ConversionStep::restWrite, {{&text::restWriteStart}}},
    {ConversionStep::copyToTrackEnd, {{&text::copyToTrackEndStart}}},
    {ConversionStep::finalCopy, {{&text::finalCopyStart}, 4}},
};

// The table in the order of the steps, so that a step's lines are found by its number.
constexpr bool inStepOrder() {
    // With title as step 1, for example, its row must have index 1; two rows swapped stop the
    // build.
    for (std::size_t i = 0; i < std::size(stepTable); ++i)
        if (static_cast<std::size_t>(stepTable[i].first) != i) return false;
    // The table has 23 rows, so finalCopy must be number 22. This relies on finalCopy being the
    // last step: one added behind it needs this line changed too.
    return static_cast<std::size_t>(ConversionStep::finalCopy) + 1 == std::size(stepTable);
}
static_assert(inStepOrder(), "every step has its lines, in the order of the steps");

// Indexes without a range check; the assertion above is what makes it hold for the steps up to
// finalCopy.
const StepLines& linesOf(ConversionStep step) { return stepTable[static_cast<std::size_t>(step)].second; }

// The lines of a same-measure repeat: as it is found (its measure number and offset address),
// then where it moves to.
constexpr FormLine sameMeasureLines[] = {{&text::sameMeasureGroup},        {&text::sameMeasureStart},
                                         {&text::tagNumber, true},         {&text::tagOffsetAddress, true},
                                         {&text::tagNumber, true},         {&text::tagOffsetAddress, true},
                                         {&text::stepEnd}};
// The first four lines include two that take a value, so this form goes with exactly two values
// and has no step end.
constexpr LogForm sameMeasureFound{std::span(sameMeasureLines).first(4)};
// The whole form takes four values, in the order of its marked lines: number and address found,
// then number and address moved to.
constexpr LogForm sameMeasureMovedForm{sameMeasureLines};

// Returns a string of its own, which as a temporary lasts to the end of the calling statement,
// long enough for a function that takes a view of it.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s += p;
    return s;
}

// A track size as the log shows it: four digits, and more where a 32-bit size needs them.
std::string sizeText(std::uint32_t size) { return hexAtLeast(size, 4); }

}  // namespace

// Leaves the step open. The caller logs the step end, since some file steps share one or stay open
// while other steps run.
void logFileStep(Progress& progress, std::string_view start, std::string_view tag, std::string_view name) {
    progress.logLine(start);
    progress.logLine(tag, name);
}

// Both names go into one value with the joining text between them, so a rename takes two lines
// like any other file step.
void logRenameStep(Progress& progress, std::string_view start, std::string_view from, std::string_view to) {
    logFileStep(progress, start, text::tagRenameFile, joined({from, text::renameAs, to}));
}

// Progress is held by reference and must outlive the log. The report name is the log's own copy,
// so the caller can go on using its string.
ConversionLog::ConversionLog(Progress& progress, const ConversionOptions& options, std::string reportName)
    : progress_(progress), addressReport_(options.addressReport), reportName_(std::move(reportName)) {}

void ConversionLog::stepBegun(ConversionStep step, int) {
    for (const std::string_view* line : linesOf(step).start)
        if (line) log(*line);
}

void ConversionLog::stepEnded(ConversionStep step, int) {
    for (int i = 0; i < linesOf(step).ends; ++i) log(text::stepEnd);
    // The address report is written while the set-up is, and closed with it.
    if (step == ConversionStep::exclusives && reportOpen_) {
        // The step's own end has just been logged. This one closes the report's write step, which
        // setupFileBegun left open.
        log(text::stepEnd);
        logFileStep(progress_, text::addressReportCloseStart, text::tagCloseFile, reportName_);
        log(text::stepEnd);
        // Keeps a later end of this step from closing the report again.
        reportOpen_ = false;
    }
}

void ConversionLog::titleRead(std::string_view title) {
    progress_.songTitle(title);
    log(text::tagTitle, title);
}

// At least two hexadecimal digits: a tempo of 120 gives 78, and 300 needs three.
void ConversionLog::tempoRead(std::uint32_t tempo) { log(text::tagTempo, hexAtLeast(tempo, 2)); }

void ConversionLog::trackCountRead(std::uint32_t count) { log(text::tagTotalTrack, hexAtLeast(count, 2)); }

void ConversionLog::trackOpened(int track) {
    // Track 1 right after the header, each other one with a blank on both sides of its number.
    log(track == 1 ? joined({text::tagTrack, "1"}) : joined({text::tagTrack, " ", std::to_string(track), " "}));
    progress_.trackOpened(track);
}

void ConversionLog::trackSizeRead(int track, std::uint32_t size) {
    log(text::tagDataSize, sizeText(size));
    progress_.trackSizeBefore(track, size);
}

void ConversionLog::setupTrackChosen(int track) {
    log(text::tagExclusiveTrack, std::to_string(track));
    progress_.setupTrackChosen(track);
}

// Uses the same tag as the size read, so in the log only the surrounding step tells the two apart.
// Progress gets them through separate calls.
void ConversionLog::trackSizeWritten(int track, std::uint32_t size) {
    log(text::tagDataSize, sizeText(size));
    progress_.trackSizeAfter(track, size);
}

// The log shows the memo whether or not it is empty; the flag goes to Progress alone.
void ConversionLog::trackMemoRead(int track, std::string_view memo, bool empty) {
    log(text::tagTrackMemo, memo);
    progress_.trackMemo(track, memo, empty);
}

void ConversionLog::tempoWritten(std::uint32_t ratio, std::uint32_t tempo) {
    log(text::tagWriteTempo, hexAtLeast(ratio, 2));
    log(text::tagTempo, hexAtLeast(tempo, 2));
}

// With both a CM6 and a GSD file, the first call opens the report and the second returns at once.
// The write step begun here gets its end in stepEnded.
void ConversionLog::setupFileBegun(const SetupImage&) {
    // One report for every set-up file of the song.
    if (!addressReport_ || reportOpen_) return;
    logFileStep(progress_, text::addressReportOpenStart, text::tagOpenFile, reportName_);
    log(text::stepEnd);
    logFileStep(progress_, text::addressReportWriteStart, text::tagWriteFile, reportName_);
    reportOpen_ = true;
}

// The part must point to a row. Its address is stored as three pieces of text, which are joined as
// they stand, and the row's memo becomes the line's value.
void ConversionLog::setupPartReached(const SetupPart& part) {
    const Cm64AreaRow& row = *part.row;
    log(joined({text::tagAddress, row.addressHigh, row.addressMiddle, row.addressLow, text::addressClose}), row.memo);
}

// A null moved means the repeat was found but has no new place, and then only the found half is
// logged.
void ConversionLog::sameMeasureMoved(int, const SameMeasureFields& found, const SameMeasureFields* moved) {
    const HexText hex[] = {HexText::of(found.measureNumber, 4), HexText::of(found.offsetAddress, 4),
                           HexText::of(moved ? moved->measureNumber : 0, 4),
                           HexText::of(moved ? moved->offsetAddress : 0, 4)};
    // These are views, so the digits are kept in the named array above until logForm has returned.
    const std::string_view values[] = {hex[0], hex[1], hex[2], hex[3]};
    if (moved) {
        progress_.logForm(sameMeasureMovedForm, values);
    } else {
        // Two values for the form with two value lines; the zeros that stand in for the missing
        // move are not passed on.
        progress_.logForm(sameMeasureFound, std::span(values).first(2));
    }
}

}  // namespace noza
