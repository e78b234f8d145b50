#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
// page) and of the tests. Directories are not modelled: "SUB\SONG.RCP" is simply a name.
// What an output file has written is in `files` at once, so a test sees what a failed run
// leaves behind. Open files must not outlive the services that made them.
class MemoryFileServices final : public FileServices {
public:
    std::map<std::string, std::string, DosNameLess> files;
    // Once this many bytes have been written in all, the disk is full: the bytes that still fit
    // land, then the write raises `writeFailure` (61, or another code of a failing disk).
    std::optional<std::size_t> diskSpace;
    ErrorCode writeFailure = errorCode::diskFull;
    // Names whose create raises 70, like files on a write-protected disk.
    std::set<std::string, DosNameLess> writeProtected;
    // Names that another run holds: their create raises 209.
    std::set<std::string, DosNameLess> heldByAnotherRun;
    // False: a file system without second names, where keepAsOld renames the song.
    bool hardLinks = true;
    // Names that are second names of a song (old name to song): what keepAsOld makes, and what
    // an interrupted run leaves.
    std::map<std::string, std::string, DosNameLess> secondNames;
    // A code that every remove raises, with the file left in place.
    std::optional<ErrorCode> removeFailure;
    // The buffer of the files created: none by default, so that a test sees every write at
    // once (and a disk that fills up in the middle of one); a host that only wants speed (the
    // fuzzers) gives them one.
    std::size_t outputBuffer = 0;

    // One operation of the run fails: the nth of its kind, counted over the whole run, raises
    // `code` and does nothing else.
    enum class Operation { open, create, write, close, rename };
    struct Fault {
        Operation operation;
        int nth;
        ErrorCode code;
    };
    std::optional<Fault> fault;
    // Hears the name of every file opened for reading, right after the open: a test can change
    // the files under a run (the open file keeps what it had).
    std::function<void(std::string_view)> afterOpen;
    // How many operations of each kind the services have seen.
    int count(Operation operation) const { return state_->counts[static_cast<std::size_t>(operation)]; }

    std::size_t bytesWritten() const { return state_->bytesWritten; }
    // Files opened and not yet closed.
    int openFiles() const { return state_->openFiles; }

    std::unique_ptr<InputFile> openForReading(std::string_view dosName) override;
    std::unique_ptr<OutputFile> create(std::string_view dosName) override;
    void keepAsOld(std::string_view songDosName, std::string_view oldDosName) override;
    void replaceSong(std::string_view finishedDosName, std::string_view songDosName) override;
    void remove(std::string_view dosName) override;
    bool sameFile(std::string_view dosNameA, std::string_view dosNameB) override;
    bool exists(std::string_view dosName) override { return files.find(dosName) != files.end(); }
    void removeSecondName(std::string_view oldDosName, std::string_view songDosName) override;
    // Every spelling of a name is the one file here.
    void preferSpelling(std::string_view) override {}
    std::vector<std::string> matching(std::string_view dosPattern) override;

    struct State {
        std::size_t bytesWritten = 0;
        int openFiles = 0;
        std::array<int, 5> counts{};
    };
    // Counts the operation and fails it when it is the one of `fault`.
    void step(Operation operation);

private:
    bool isSecondNameOf(std::string_view oldDosName, std::string_view songDosName) const;

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace noza
