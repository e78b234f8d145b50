#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_services.h"
#include "base/conversion_options.h"
#include "base/diagnostics.h"
#include "base/progress.h"
#include "formats/setup_image.h"
#include "formats/song_layout.h"

namespace noza {

// The names the input checks settle for the rest of the run, as DOS names in upper case.
struct FileNames {
    std::string rcpName;       // completed by the extension rule
    std::string rcpDirectory;  // up to and including the last "\" (else ":"); may be empty
    std::string cm6Name;       // the CM6 file to embed (just the directory under /C alone)
    std::string workName;      // rcpDirectory + "NOZA.RCP"
    std::string oldName;       // the name the song takes beside the converted song
    std::string gsdName;       // the GSD file to embed; empty: none
};

// A set-up file a song names that its run converts without.
enum class LeftOutReason {
    missing,        // not beside the song (or, with /O, no file of the song's name)
    anotherPlace,   // its stored name leads into another directory
    portB,          // the GSD file of an RCP 3.0 song's port B, which is not embedded
};
struct LeftOutFile {
    std::string name;  // as the run looked for it
    LeftOutReason reason = LeftOutReason::missing;
    friend bool operator==(const LeftOutFile&, const LeftOutFile&) = default;
};

// What the input checks hand to the conversion: the names, and the song and the CM6 file as
// they were read once and checked, so that the conversion converts exactly the bytes that
// passed. The files stay open for the run to close once the converted song is written.
struct CheckedFiles {
    FileNames names;
    std::unique_ptr<InputFile> song;
    const SongLayout* layout = nullptr;   // the song's format, known by its signature
    // The whole song, where its file is held whole in memory (the bytes lie there until the
    // file is closed), else in songCopy, into which it was read.
    std::span<const std::uint8_t> songBytes;
    std::vector<std::uint8_t> songCopy;
    std::unique_ptr<InputFile> cm6;       // none under /C, nor for a song that names only a GSD file
    std::vector<std::uint8_t> cm6Bytes;   // the bytes the area table covers
    std::unique_ptr<InputFile> gsd;       // the GSD file, when one is embedded
    std::vector<std::uint8_t> gsdBytes;
    // The set-up files the song names that the run leaves out, and why.
    std::vector<LeftOutFile> leftOut;
};

// What the log and the progress screen say of a set-up file of a format: the first line of each
// of its steps, and its place on the screen.
struct SetupFileSteps {
    const std::string_view* open;
    const std::string_view* read;
    const std::string_view* close;
    const std::string_view* structureGroup;
    const std::string_view* headerCheck;
    RunFile role;
};
const SetupFileSteps& setupFileSteps(const SetupFormat& format);

// A set-up file the run embeds, as the input checks left it: open, its bytes read and checked.
struct CheckedSetup {
    const SetupFormat& format;
    const std::string& name;
    InputFile& file;
    std::span<const std::uint8_t> bytes;
};
// The run's set-up files in the order they go into the song: the CM6 file, then the GSD file.
std::vector<CheckedSetup> checkedSetups(CheckedFiles& checked);

inline constexpr std::string_view workFileName = "NOZA.RCP";
// The address report of /A, beside the song like the WorkFile.
inline constexpr std::string_view addressReportFileName = "NOZA.ADR";

// The leading part of a name up to and including its last "\" that is a character of its own
// (the second byte of a two-byte character is stepped over, as everywhere a name is split),
// else up to its last ":", else nothing.
std::string directoryPart(std::string_view name);

// The song's name completed: ".RCP" added when the file part (after the directory part) holds
// no point. `lowerCase` spells the added extension ".rcp", for a name typed in lower case.
std::string completedRcpName(std::string_view name, bool lowerCase = false);

// The name with the extension of its file part (from its last point on) replaced by
// `extension`, or with `extension` added when the file part has none: TUNE.RC becomes TUNE.OLD,
// SUB\B.C SUB\B.OLD, and never a name in another directory.
std::string withExtension(std::string_view name, std::string_view extension);

// Refuses with 203 a set-up file (its bytes from the first on) that does not hold every area of
// `format` behind the format's header mark, or holds a byte of 80h or more in an area it sends:
// inside a track exclusive such a byte is one of the event's own marks (checksum, end of
// message) and would cut the message short. The signature is compared before.
void checkSetupFile(std::span<const std::uint8_t> file, std::string_view name, const SetupFormat& format);

// Makes sure the run can succeed as far as its files go: completes the song's name, checks the
// song (its signature, and that it holds no set-up measure of this program yet) and its CM6 file
// (signature, header, every area present and of 7-bit bytes), finds the CM6 name, makes sure
// the song's old name is free, and proves the WorkFile can be written. Hands on the bytes of the
// song and of the CM6 file with both files open, and leaves the WorkFile holding one byte 00h,
// created through `files` so that a failure of the run removes it again.
// Names, files and their checks belong to the run; the conversion (convert/) gets only bytes.
// `named.cm6`, when given, is the CM6 file of the run, named on the command line: it stands
// instead of the name stored in the song or made from its name (/O); `named.gsd` the same for
// the GSD file.
//
// The GSD file (unless /N): the one named for the run, else with /O the song's name with .GSD,
// else the one the song names for port A, beside the song. One the song names that is not there
// is left out (said in the log and in `leftOut`), and so is port B's. A song that names a GSD
// file that is there and no CM6 file converts with the GSD file alone.
struct NamedSetupFiles {
    std::string_view cm6;
    std::string_view gsd;
};
CheckedFiles checkInputFiles(std::string_view typedName, const ConversionOptions& options, RunFiles& files,
                             Progress& progress, Diagnostics& diagnostics, NamedSetupFiles named = {});

}  // namespace noza
