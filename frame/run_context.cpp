#include "frame/run_context.h"

#include "frame/texts.h"

namespace noza {

void printBanner(Console& console) {
    console.printLine(text::titleLine);
    console.printLine(text::versionLine);
    console.printLine(text::noticeLine);
}

void closingSequence(RunContext& run, std::string_view lastingLine) {
    Screen& screen = run.host.screen;
    // Keys pressed while the run went on must not answer the prompt.
    while (screen.pollKey()) {
    }
    if (run.options.logMode || !run.screenShown) return;
    screen.locate(2, 33);
    screen.setTextColour(run.options.lcdColours ? colourCode::keyPromptLcd : colourCode::keyPrompt);
    screen.print(text::keyPromptLine);
    screen.setTextColour(colourCode::normal);
    screen.waitKeyToLeave();
    screen.clearScreen();
    screen.leaveDisplay();
    if (!lastingLine.empty()) run.host.console.printLine(lastingLine);
    run.host.console.printLine(text::goodbyeLine);
}

}  // namespace noza
