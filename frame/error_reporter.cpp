/*
 * Turns the error code that ended a run into what the user sees and the exit status. reportError
 * looks the code up in the message table: a code with a message shows it on the full screen or the
 * console and runs the closing sequence, and a code without one gets the fallback report with a
 * dump of work values. The plain lines are built apart from this, from their own table of
 * meanings.
 */
#include "frame/error_reporter.h"

#include "frame/texts.h"

namespace noza {

constexpr std::string_view subjectMark = "{}";

// Only the first mark is replaced, and the subject is not searched again, so a file name
// containing {} stays as it is. A message without the mark comes back unchanged.
std::string messageNaming(std::string_view message, std::string_view subject, bool subjectNamedBefore) {
    std::string shown(message);
    const std::size_t at = shown.find(subjectMark);
    if (at == std::string::npos) return shown;
    if (at == 0 && subjectNamedBefore) return shown.substr(subjectMark.size());
    shown.replace(at, subjectMark.size(), subject.empty() ? std::string_view("it") : subject);
    return shown;
}

std::optional<std::string_view> messageFor(ErrorCode code) {
    for (const NumberedText& m : text::errorMessages)
        if (m.number == code) return m.text;
    return std::nullopt;
}

ErrorCode exitStatusFor(ErrorCode code) {
    return code == errorCode::screensUnavailable ? errorCode::illegalFunctionCall : code;
}

std::string plainErrorLine(ErrorCode code, std::string_view subject) {
    std::string line = "noza: error " + std::to_string(exitStatusFor(code));
    // The meaning is looked up by the code itself, not by the exit status printed before it, so
    // screensUnavailable keeps a meaning of its own. A code without an entry goes straight on to
    // the subject.
    for (const NumberedText& m : text::errorMeanings)
        if (m.number == code) line += ": " + std::string(m.text);
    if (!subject.empty()) line += ": " + std::string(subject);
    return line;
}

std::string plainLeftOutLine(LeftOutReason reason, std::string_view name) {
    std::string_view meaning = text::leftOutMissing;
    if (reason == LeftOutReason::anotherPlace) meaning = text::leftOutElsewhere;
    if (reason == LeftOutReason::portB) meaning = text::leftOutPortB;
    return "noza: note: " + std::string(meaning) + ": " + std::string(name);
}

WorkValueCells workValueCells(const ConversionOptions& options, const Diagnostics& d) {
    auto flag = [](bool on) -> std::int64_t { return on ? -1 : 0; };
    // The order is the dump's layout, eight cells to a row: trackCount is cell 16 and opens the
    // third row. A value moved here moves in the printed report.
    return {
        flag(options.addressReport), flag(d.optionTokenMarker), d.greetingHour, d.loopCounter,
        d.switchSCount, d.innerLoopCounter, d.passCounter, d.rowByteCount,
        d.rowDataEvents, flag(options.logMode), d.track1Size, d.lastSizeLow,
        d.lastSizeHigh, flag(options.keepWorkFile), d.insertedBytes, d.measureUnits,
        d.trackCount, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
    };
}

std::string dumpField(std::int64_t value) {
    std::string digits = std::to_string(value);
    // A minus sign counts as a character: -12345 just fits, while -123456 is printed as "
    // %-123456" and pushes the rest of its row to the right.
    if (digits.size() > 6) return " %" + digits;
    return " " + std::string(6 - digits.size(), ' ') + digits;
}

namespace {

// The code must have at most four digits, because the padding is an unsigned difference; 53 gives
// "0053".
std::string codeInFourDigits(ErrorCode code) {
    std::string digits = std::to_string(code);
    return std::string(4 - digits.size(), '0') + digits;
}

void fallbackReport(RunContext& run, ErrorCode code) {
    Console& console = run.host.console;
    printBanner(console);
    console.printLine("");
    console.printLine(std::string(text::illnessLine) + codeInFourDigits(code) + ")");
    console.printLine(text::dumpHeadingLine);
    WorkValueCells cells = workValueCells(run.options, run.diagnostics);
    for (int row = 0; row < dumpRows; ++row) {
        std::string line(text::dumpRowLabel[static_cast<std::size_t>(row)]);
        for (int column = 0; column < dumpColumns; ++column)
            line += dumpField(cells[static_cast<std::size_t>(row * dumpColumns + column)]);
        console.printLine(line);
    }
    console.printLine("");
    if (run.options.logMode) console.printLine(text::abnormalEndLine);
    console.printLine(text::askForLogLine);
}

}  // namespace

int reportError(RunContext& run, ErrorCode code) {
    // In log mode, or before any screen was shown, the report goes to the console instead.
    const bool onScreen = !run.options.logMode && run.screenShown;
    if (auto found = messageFor(code)) {
        // She names the switch she does not know.
        const std::string message = code == errorCode::unknownSwitch ? run.subject + std::string(*found)
                                                                     : messageNaming(*found, run.subject);
        if (onScreen) {
            run.host.display.showMessage(message);
            // What went wrong stays on the normal screen once the full screens are gone.
            closingSequence(run, message + " (RC:" + codeInFourDigits(code) + ")");
        } else {
            run.host.console.print(message);
            closingSequence(run);
        }
    } else {
        // The full screens are closed first because the fallback report is written to the console.
        if (onScreen) run.host.display.closeForReport();
        fallbackReport(run, code);
    }
    // The texts above show the code itself; only the returned status is mapped.
    return exitStatusFor(code);
}

}  // namespace noza
