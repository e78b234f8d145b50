#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "frame/run_context.h"

namespace noza {

// The message of a code from the message table, or nothing for a code without one.
std::optional<std::string_view> messageFor(ErrorCode code);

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
