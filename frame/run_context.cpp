#include "frame/run_context.h"

#include "frame/texts.h"

namespace noza {

void printBanner(Console& console) {
    console.printLine(text::titleLine);
    console.printLine(text::versionLine);
    console.printLine(text::noticeLine);
}

void closingSequence(RunContext& run, std::string_view lastingLine) {
    // Keys pressed while the run went on must not answer the prompt.
    run.host.display.discardWaitingKeys();
    if (run.options.logMode || !run.screenShown) return;
    run.host.display.askKeyToLeave();
    if (!lastingLine.empty()) run.host.console.printLine(lastingLine);
    run.host.console.printLine(text::goodbyeLine);
}

}  // namespace noza
