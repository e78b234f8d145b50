#pragma once
// What a signal that ends the run (Ctrl-C, SIGTERM, a closed terminal) leaves behind and says:
// the files the run has not handed over are removed, and one plain line on standard error says
// where the song is. The file services keep both up to date as the run goes; the handler only
// reads what they left, with the few calls a signal handler may make.
#include <string_view>

namespace noza::platform::interruptedRun {

// Handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT, unless the program was started with one of
// them ignored. The handler removes the files, writes the line and ends the program as the
// signal would have (status 128 + the signal).
void install();

// The line for an interruption from now on, and the files it removes (at most three, each a path;
// an empty one counts for none).
void tell(std::string_view line, std::string_view remove1 = {}, std::string_view remove2 = {},
          std::string_view remove3 = {});

// The line the handler would write now, for a test.
std::string_view lineNow();

}  // namespace noza::platform::interruptedRun
