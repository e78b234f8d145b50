#pragma once
#include <string>
#include <vector>

#include "frame/host.h"
#include "platform/host_files.h"

namespace noza::platform {

class LocalClock final : public Clock {
public:
    int hour() override;
};

// The command tail from the program's arguments: joined by single blanks; in a UTF-8 locale
// every argument is converted to Shift-JIS. An argument that holds "/" is a name in DOS form
// ("/" becomes "\") when it names an existing file or directory, or when what stands before its
// last "/" is a directory (in any letter case, like every name): "songs/tune" and
// "SONGS/*.RCP" are names, "/M" and "/S/M" stay switches.
std::string commandTail(const std::vector<std::string>& arguments, bool utf8, HostFileServices& files);

// Opens /dev/null for each standard handle the program was started without, so that no file the
// run opens takes its number (and the log or a note lands in a song). True when standard
// output was one of them.
bool openClosedStandardHandles();

// True when more than one argument is a song's name rather than a switch (a "/" or "-" word) or
// a CM6 file's: the shell has expanded a wildcard, and the command tail takes only the first.
bool namesBeyondTheFirst(const std::vector<std::string>& arguments);

}  // namespace noza::platform
