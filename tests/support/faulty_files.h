#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file_services.h"
#include "base/memory_files.h"

namespace noza::test {

// A disk that fails when a test says so, in front of other file services (files in memory,
// mostly): everything goes through to them unless one of the controls below stops it first. It
// also counts what passes, so that a test sees how many operations a run made and that no file
// is left open. Open files must not outlive the services that made them.
class FaultyFiles final : public ForwardingFileServices {
public:
    explicit FaultyFiles(FileServices& files) : ForwardingFileServices(files) {}
    FaultyFiles(const FaultyFiles&) = delete;
    FaultyFiles& operator=(const FaultyFiles&) = delete;

    // Once this many bytes have been written in all, the disk is full: the bytes that still fit
    // land, then the write raises `writeFailure` (61, or another code of a failing disk).
    std::optional<std::size_t> diskSpace;
    ErrorCode writeFailure = errorCode::diskFull;
    // Names whose create raises 70, like files on a write-protected disk.
    std::set<std::string, DosNameLess> writeProtected;
    // Names that another run holds: their create raises 209.
    std::set<std::string, DosNameLess> heldByAnotherRun;
    // False: a file system without second names, where keepAsOld renames the song (here: copies
    // it to the old name and removes it under its own).
    bool hardLinks = true;
    // A code that every remove raises, with the file left in place.
    std::optional<ErrorCode> removeFailure;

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

    // How many operations of each kind have passed, failed ones among them.
    int count(Operation operation) const { return counts_[static_cast<std::size_t>(operation)]; }
    // The bytes that landed, over all files.
    std::size_t bytesWritten() const { return bytesWritten_; }
    // Files opened and not yet closed.
    int openFiles() const { return openFiles_; }

    std::unique_ptr<InputFile> openForReading(std::string_view dosName) override;
    std::unique_ptr<OutputFile> create(std::string_view dosName) override;
    void keepAsOld(std::string_view songDosName, std::string_view oldDosName) override;
    void replaceSong(std::string_view finishedDosName, std::string_view songDosName) override;
    void remove(std::string_view dosName) override;

private:
    friend class FaultyInputFile;
    friend class FaultyOutputFile;

    // Counts the operation and fails it when it is the one of `fault`.
    void step(Operation operation);

    std::array<int, 5> counts_{};
    std::size_t bytesWritten_ = 0;
    int openFiles_ = 0;
};

}  // namespace noza::test
