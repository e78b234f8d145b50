#include "tests/support/faulty_files.h"

#include <algorithm>
#include <span>

namespace noza::test {

// A file being read, counted as open until it is closed.
class FaultyInputFile final : public InputFile {
public:
    FaultyInputFile(std::unique_ptr<InputFile> file, FaultyFiles& services)
        : file_(std::move(file)), services_(services) {
        ++services_.openFiles_;
    }
    ~FaultyInputFile() override {
        if (!closed_) --services_.openFiles_;
    }

    void close() override {
        if (!closed_) {
            file_->close();
            closed_ = true;
            --services_.openFiles_;
        }
        dropReadAhead();
    }

private:
    // What the file has read ahead, taken all at once; it stays valid until the file reads on,
    // which only the next call makes it do.
    std::span<const std::uint8_t> nextStretch() override {
        if (closed_) raise(errorCode::badFileNameOrNumber);
        const std::span<const std::uint8_t> stretch = file_->readAhead();
        file_->skip(stretch.size());
        return stretch;
    }

    std::unique_ptr<InputFile> file_;
    FaultyFiles& services_;
    bool closed_ = false;
};

// A file being written: without a buffer of its own, so that every write is one operation, and
// the disk fills up in the middle of one.
class FaultyOutputFile final : public OutputFile {
public:
    FaultyOutputFile(std::unique_ptr<OutputFile> file, FaultyFiles& services)
        : OutputFile(0), file_(std::move(file)), services_(services) {
        ++services_.openFiles_;
    }
    // A file left open when a run ends through an error keeps what it had written (the file
    // behind it sees to that).
    ~FaultyOutputFile() override {
        if (!closed_) --services_.openFiles_;
    }

    // A close that fails fails once the file is closed.
    void close() override {
        if (closed_) return;
        flushBuffer();
        file_->close();
        stopBuffering();
        closed_ = true;
        --services_.openFiles_;
        services_.step(FaultyFiles::Operation::close);
    }

private:
    void store(std::span<const std::uint8_t> bytes) override {
        if (closed_) raise(errorCode::badFileNameOrNumber);
        services_.step(FaultyFiles::Operation::write);
        std::size_t fits = bytes.size();
        if (services_.diskSpace) {
            const std::size_t space = *services_.diskSpace;
            fits = std::min(fits, space - std::min(space, services_.bytesWritten_));
        }
        file_->write(bytes.first(fits));
        services_.bytesWritten_ += fits;
        if (fits < bytes.size()) raise(services_.writeFailure);
    }

    std::unique_ptr<OutputFile> file_;
    FaultyFiles& services_;
    bool closed_ = false;
};

void FaultyFiles::step(Operation operation) {
    const int n = ++counts_[static_cast<std::size_t>(operation)];
    if (fault && fault->operation == operation && fault->nth == n) raise(fault->code);
}

std::unique_ptr<InputFile> FaultyFiles::openForReading(std::string_view dosName) {
    step(Operation::open);
    auto file = std::make_unique<FaultyInputFile>(files_.openForReading(dosName), *this);
    if (afterOpen) afterOpen(dosName);
    return file;
}

std::unique_ptr<OutputFile> FaultyFiles::create(std::string_view dosName) {
    step(Operation::create);
    if (writeProtected.find(dosName) != writeProtected.end()) raise(errorCode::permissionDenied);
    if (heldByAnotherRun.find(dosName) != heldByAnotherRun.end()) raise(errorCode::workFileInUse);
    return std::make_unique<FaultyOutputFile>(files_.create(dosName), *this);
}

void FaultyFiles::keepAsOld(std::string_view songDosName, std::string_view oldDosName) {
    step(Operation::rename);
    if (hardLinks) {
        files_.keepAsOld(songDosName, oldDosName);
        return;
    }
    // A rename: the song's bytes under the old name, and the song's own name gone.
    std::unique_ptr<InputFile> song = files_.openForReading(songDosName);
    if (files_.exists(oldDosName)) raise(errorCode::fileAlreadyExists);
    std::unique_ptr<OutputFile> old = files_.create(oldDosName);
    for (std::span<const std::uint8_t> stretch = song->readAhead(); !stretch.empty(); stretch = song->readAhead()) {
        old->write(stretch);
        song->skip(stretch.size());
    }
    old->close();
    song->close();
    files_.remove(songDosName);
}

void FaultyFiles::replaceSong(std::string_view finishedDosName, std::string_view songDosName) {
    step(Operation::rename);
    files_.replaceSong(finishedDosName, songDosName);
}

void FaultyFiles::remove(std::string_view dosName) {
    if (removeFailure) raise(*removeFailure);
    files_.remove(dosName);
}

}  // namespace noza::test
