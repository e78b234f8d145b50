#pragma once
#include <string>
#include <string_view>

#include "frame/host.h"
#include "frame/run_context.h"

namespace noza {

// Runs the program on a command tail as the host delivers it and returns the exit status:
// 0 after a help page or a conversion, the error code otherwise. Under /E an error leaves as
// a NozaError for the host's own handling. `outcome`, when given, learns what became of the song
// and what a failure concerned.
int runNoza(Host& host, std::string_view rawTail, RunOutcome* outcome = nullptr);

}  // namespace noza
