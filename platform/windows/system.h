#pragma once
#include <optional>
#include <string>

#include "frame/host.h"
#include "frame/memory_host.h"
#include "screen/screen_model.h"

namespace noza::platform {

class WindowsClock final : public Clock {
public:
    int hour() override;
};

// The command tail from the program's wide arguments: each in code page 932, joined by single
// blanks; an argument that holds "/" and names an existing file or directory is put in DOS
// form ("/" becomes "\").
std::string commandTail(int argc, wchar_t** argv);

// The full screens are not shown on Windows yet: the display cannot be set up (code 5), and
// the report asks for log mode (/M), as on a terminal too small for them.
class WindowsScreen final : public ScreenModel {
public:
    explicit WindowsScreen(Keyboard& keyboard) : ScreenModel(keyboard) {}
    void setDisplayMode() override;
};

}  // namespace noza::platform
