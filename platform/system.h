#pragma once
#include <string>
#include <vector>

#include "frame/host.h"
#include "screen/screen_model.h"

namespace noza::platform {

class LocalClock final : public Clock {
public:
    int hour() override;
};

// The keyboard on standard input. Without a terminal there is never a key waiting, and a
// wait ends at once, so a run without a terminal cannot hang.
class StandardInputKeyboard final : public Keyboard {
public:
    std::optional<Key> pollKey() override;
    Key waitKey() override;
};

// The display on the host's terminal.
class TerminalScreen final : public ScreenModel {
public:
    explicit TerminalScreen(Keyboard& keyboard) : ScreenModel(keyboard) {}
    void setDisplayMode() override;
};

// The command tail from the program's arguments: joined by single blanks; an argument that
// holds "/" and names an existing file or directory is put in DOS form ("/" becomes "\"); in a
// UTF-8 locale every argument is converted to Shift-JIS.
std::string commandTail(const std::vector<std::string>& arguments, bool utf8);

}  // namespace noza::platform
