#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "frame/run_context.h"
#include "frame/input_files.h"

namespace noza {

// The message of a code from the message table, or nothing for a code without one.
std::optional<std::string_view> messageFor(ErrorCode code);

// A message as it is shown: her English messages name what they concern where they say {}
// ("it" when nothing is known); a message that begins with it, after a line that names the
// subject already (the folder summary), goes on from there.
std::string messageNaming(std::string_view message, std::string_view subject, bool subjectNamedBefore = false);

// The exit status of a run that ended with `code`: the code itself, but 5 for screens that
// cannot be shown, as ever.
ErrorCode exitStatusFor(ErrorCode code);

// The one plain line for standard error of a run that ended with `code`: the code, what it
// means in a few English words and, where known, what it concerned (`noza: error 53: file not
// found: TEST.CM6`).
std::string plainErrorLine(ErrorCode code, std::string_view subject);
// The plain line on standard error for a set-up file the song names that its run converted
// without ("noza: note: the GSD file the song names is not there: converted without it: B.GSD"),
// `name` as the host shows the name the run looked for.
std::string plainLeftOutLine(LeftOutReason reason, std::string_view name);

inline constexpr int dumpRows = 4;
inline constexpr int dumpColumns = 8;
using WorkValueCells = std::array<std::int64_t, dumpRows * dumpColumns>;

// The 32 cells of the work-value dump, flags as -1 (on) and 0 (off).
WorkValueCells workValueCells(const ConversionOptions& options, const Diagnostics& diagnostics);

// One dump field: a blank, then the value right-aligned in six characters, or "%" and the
// value in full when it needs more.
std::string dumpField(std::int64_t value);

// Ends the run on an error: its message and the closing sequence, or the fallback report with
// the work-value dump. Returns the exit status.
int reportError(RunContext& run, ErrorCode code);

}  // namespace noza
