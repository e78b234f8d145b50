#pragma once
// The log lines that the conversion of either song format prints alike, as the documented log
// has them: the oracles of both formats (expected_log, expected_g36) put their runs together
// from these and from the lines of their own format.
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/expected_log.h"

namespace noza::test {

inline const std::string rcpName = "SONG.RCP", oldName = "SONG.OLD", workName = "NOZA.RCP", reportName = "NOZA.ADR";

// The lines of a run, from their UTF-8 form.
class ExpectedLines {
public:
    void say(std::string_view utf8);
    void value(std::string_view tag, std::string_view text) { lines.push_back(std::string(tag) + std::string(text)); }
    void done() { say("＞処理終了"); }
    // A step that names one file or value: its start, the tagged line and its end.
    void step(std::string_view utf8, std::string_view tag, std::string_view text) {
        say(utf8);
        value(tag, text);
        done();
    }
    std::vector<std::string> lines;
    bool known = true;  // false: the run ends where the log is not predicted
};

// The input checks from the song's path on: the CM6 name made from the song's (/O), the CM6
// file opened, checked and closed (unless /C), the song closed, the work file tried.
void fileChecksFromPath(ExpectedLines& log, const Switches& s, const std::string& cm6);
// The header pass up to the header's values: the files opened, her word to wait, the reads
// and the first write.
void headerPassFiles(ExpectedLines& log, const Switches& s, const std::string& cm6);
// The header's values, as the log prints them.
void headerValues(ExpectedLines& log, std::string_view title, std::string_view tempo, std::string_view trackCount);
// The exclusives' step up to their blocks: the report opened (/A), an ADDRESS line for every
// area of the CM6 file (unless /C); true when the report is written.
bool exclusiveOpening(ExpectedLines& log, const Switches& s);
// After the blocks and the tempo: the report closed.
void exclusiveClosing(ExpectedLines& log, bool report);
// From the copy of what follows the last track to the normal end.
void finishingLines(ExpectedLines& log, const Switches& s, const std::string& cm6);

}  // namespace noza::test
