#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_services.h"
#include "base/error.h"

namespace noza {

// DOS names in any letter case are one name.
struct DosNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// Files in memory under their DOS names: the file services of a host without a disk (a web
// page, the fuzzers) and of the tests. Directories are not modelled: "SUB\SONG.RCP" is simply a
// name. What an output file has written is in `files` at once (unless it has a buffer), so a
// test sees what a failed run leaves behind. Open files must not outlive the services that made
// them. A disk that fails is the tests' own, in front of these (tests/support/faulty_files.h).
class MemoryFileServices final : public FileServices {
public:
    std::map<std::string, std::string, DosNameLess> files;
    // Names that are second names of a song (old name to song): what keepAsOld makes, and what
    // an interrupted run leaves.
    std::map<std::string, std::string, DosNameLess> secondNames;
    // The buffer of the files created: none by default, so that a test sees every write at
    // once; a host that only wants speed (the fuzzers) gives them one.
    std::size_t outputBuffer = 0;

    std::unique_ptr<InputFile> openForReading(std::string_view dosName) override;
    std::unique_ptr<OutputFile> create(std::string_view dosName) override;
    void keepAsOld(std::string_view songDosName, std::string_view oldDosName) override;
    void replaceSong(std::string_view finishedDosName, std::string_view songDosName) override;
    void remove(std::string_view dosName) override;
    bool sameFile(std::string_view dosNameA, std::string_view dosNameB) override;
    bool exists(std::string_view dosName) override { return files.find(stored(dosName)) != files.end(); }
    // Files the run may not write, as a disk's read-only ones.
    std::set<std::string, DosNameLess> protectedFiles;
    bool writeProtected(std::string_view dosName) override { return protectedFiles.count(stored(dosName)) != 0; }
    void removeSecondName(std::string_view oldDosName, std::string_view songDosName) override;
    // Every spelling of a name is the one file here.
    void preferSpelling(std::string_view) override {}
    std::vector<FoundFile> matching(std::string_view dosPattern) override;
    void nameFile(const FoundFile& file) override;
    std::optional<std::string> hostNameOf(std::string_view dosName) override;

private:
    // The name a file is kept under: a file found for the run is kept under its own name.
    std::string stored(std::string_view dosName) const;
    FoundFiles found_;
    bool isSecondNameOf(std::string_view oldDosName, std::string_view songDosName) const;
};

}  // namespace noza
