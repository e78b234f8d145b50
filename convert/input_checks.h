#pragma once
#include <string>
#include <string_view>

#include "base/file_services.h"
#include "base/conversion_options.h"
#include "base/diagnostics.h"
#include "base/progress.h"

namespace noza {

// The names the input checks settle for the rest of the run, as DOS names in upper case.
struct FileNames {
    std::string rcpName;       // completed by the extension rule
    std::string rcpDirectory;  // up to and including the last "\" (else ":"); may be empty
    std::string cm6Name;       // the CM6 file to embed (just the directory under /C alone)
    std::string workName;      // rcpDirectory + "NOZA.RCP"
};

inline constexpr std::string_view workFileName = "NOZA.RCP";
// The address report of /A, beside the song like the WorkFile.
inline constexpr std::string_view addressReportFileName = "NOZA.ADR";

// The leading part of a name up to and including its last "\" that is a character of its own
// (the second byte of a two-byte character is stepped over; only 80h to 9Fh count as first
// bytes here, and only before a valid second byte), else up to its last ":", else nothing.
std::string directoryPart(std::string_view name);

// The name with its last four characters (the point and extension, whatever they are)
// replaced by `extension`; a name shorter than that cannot be cut and raises 5.
std::string withExtension(std::string_view name, std::string_view extension);

// Makes sure the run can succeed as far as its files go: completes the song's name, checks
// the signatures of the song and of its CM6 file, finds the CM6 name and proves the WorkFile
// can be written. Leaves no file open, and the WorkFile holding one byte 00h, created through
// `files` so that a failure of the run removes it again.
FileNames checkInputFiles(std::string_view typedName, const ConversionOptions& options, RunFiles& files,
                          Progress& progress, Diagnostics& diagnostics);

}  // namespace noza
