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
// every argument is converted to Shift-JIS. An argument that names an existing file (with .RCP
// first, where it has no extension), or that holds a blank, is named for the run
// (HostFileServices::nameHostFile) and stands in the tail by its DOS name, so that
// a blank, a "\" or a character beyond Shift-JIS in it still leads to that file; one that
// begins with "-" stays a switch. Any other argument that holds "/" is a name in DOS form ("/"
// becomes "\") when it names an existing directory, or when what stands before its last "/" is
// a directory (in any letter case, like every name): "songs/tune" and "SONGS/*.RCP" are names,
// "/M" and "/S/M" stay switches.
std::string commandTail(const std::vector<std::string>& arguments, bool utf8, HostFileServices& files);

// Opens /dev/null for each standard handle the program was started without, so that no file the
// run opens takes its number (and the log or a note lands in a song). True when standard
// output was one of them.
bool openClosedStandardHandles();

// The note for standard error when more than one argument is a song's name rather than a switch
// (a "/" or "-" word) or the CM6 file's (with .CM6, or naming one with it added): the shell has
// expanded a wildcard, and the command tail takes only the first. Empty when there are none.
std::string ignoredNamesNote(const std::vector<std::string>& arguments);

}  // namespace noza::platform
