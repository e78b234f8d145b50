#pragma once
#include <string>
#include <vector>

#include "frame/host.h"

namespace noza::platform {

class LocalClock final : public Clock {
public:
    int hour() override;
};

// The command tail from the program's arguments: joined by single blanks; an argument that
// holds "/" and names an existing file or directory is put in DOS form ("/" becomes "\"); in a
// UTF-8 locale every argument is converted to Shift-JIS.
std::string commandTail(const std::vector<std::string>& arguments, bool utf8);

// True when more than one argument is a name rather than a switch (a "/" or "-" word): the
// shell has expanded a wildcard, and the command tail takes only the first name.
bool namesBeyondTheFirst(const std::vector<std::string>& arguments);

}  // namespace noza::platform
