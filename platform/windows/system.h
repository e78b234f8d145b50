#pragma once
#include <optional>
#include <string>

#include "frame/host.h"
#include "platform/windows/windows_files.h"

namespace noza::platform {

class WindowsClock final : public Clock {
public:
    int hour() override;
};

// The command tail from the program's wide arguments: each in code page 932, joined by single
// blanks. An argument that names an existing file (with .RCP first, where it has no extension),
// or that holds a blank, is named for the run (WindowsFileServices::nameHostFile) and stands in
// the tail by its DOS name. Any other argument that holds "/" is a name in DOS form ("/" becomes
// "\") when it names an existing file or directory, or when what stands before its last "/" is
// a directory: "songs/tune" and "SONGS/*.RCP" are names; "/M", and "/S/M" while there is no
// directory "\S", stay switches.
std::string commandTail(int argc, wchar_t** argv, WindowsFileServices& files);

// The note for standard error when the shell gave more than one song's name (a CM6 file's,
// with .CM6 or naming one with it added, is none): only the first is converted. Empty when not.
std::string ignoredNamesNote(int argc, wchar_t** argv);

// Opens NUL for each standard handle the program was started without, both for the system and
// for the C runtime, so that no file the run opens takes its place (and the log or a note
// lands in a song). True when standard output was one of them.
bool openClosedStandardHandles();

}  // namespace noza::platform
