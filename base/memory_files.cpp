#include "base/memory_files.h"

#include <algorithm>

#include "base/error.h"
#include "base/shift_jis.h"

namespace noza {

bool DosNameLess::operator()(std::string_view a, std::string_view b) const {
    return dosUpperCase(a) < dosUpperCase(b);
}

namespace {

class MemoryInputFile final : public InputFile {
public:
    MemoryInputFile(std::string bytes, std::shared_ptr<MemoryFileServices::State> state)
        : bytes_(std::move(bytes)), state_(std::move(state)) {
        ++state_->openFiles;
    }
    ~MemoryInputFile() override { MemoryInputFile::close(); }

    void close() override {
        if (!closed_) --state_->openFiles;
        closed_ = true;
        dropReadAhead();
    }

private:
    // The whole file at once.
    std::span<const std::uint8_t> nextStretch() override {
        if (closed_) raise(errorCode::badFileNameOrNumber);
        if (handedOut_) return {};
        handedOut_ = true;
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
    }

    std::string bytes_;
    std::shared_ptr<MemoryFileServices::State> state_;
    bool handedOut_ = false;
    bool closed_ = false;
};

// Unbuffered, so that what a write has passed is in `files` at once.
class MemoryOutputFile final : public OutputFile {
public:
    MemoryOutputFile(MemoryFileServices& files, std::string name, std::shared_ptr<MemoryFileServices::State> state)
        : OutputFile(0), files_(files), name_(std::move(name)), state_(std::move(state)) {
        ++state_->openFiles;
    }
    ~MemoryOutputFile() override { MemoryOutputFile::close(); }

    void close() override {
        if (!closed_) --state_->openFiles;
        closed_ = true;
    }

private:
    void store(std::span<const std::uint8_t> bytes) override {
        if (closed_) raise(errorCode::badFileNameOrNumber);
        std::size_t fits = bytes.size();
        if (files_.diskSpace) {
            const std::size_t space = *files_.diskSpace;
            fits = std::min(fits, space - std::min(space, state_->bytesWritten));
        }
        files_.files[name_].append(reinterpret_cast<const char*>(bytes.data()), fits);
        state_->bytesWritten += fits;
        if (fits < bytes.size()) raise(files_.writeFailure);
    }

    MemoryFileServices& files_;
    std::string name_;
    std::shared_ptr<MemoryFileServices::State> state_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<InputFile> MemoryFileServices::openForReading(std::string_view dosName) {
    auto f = files.find(dosName);
    if (f == files.end()) raise(errorCode::fileNotFound);
    return std::make_unique<MemoryInputFile>(f->second, state_);
}

std::unique_ptr<OutputFile> MemoryFileServices::create(std::string_view dosName) {
    if (writeProtected.find(dosName) != writeProtected.end()) raise(errorCode::permissionDenied);
    if (heldByAnotherRun.find(dosName) != heldByAnotherRun.end()) raise(errorCode::workFileInUse);
    auto f = files.find(dosName);
    if (f == files.end()) f = files.emplace(std::string(dosName), std::string()).first;
    f->second.clear();
    return std::make_unique<MemoryOutputFile>(*this, f->first, state_);
}

void MemoryFileServices::keepAsOld(std::string_view songDosName, std::string_view oldDosName) {
    auto song = files.find(songDosName);
    if (song == files.end()) raise(errorCode::fileNotFound);
    if (files.find(oldDosName) != files.end()) raise(errorCode::fileAlreadyExists);
    std::string bytes = song->second;
    if (hardLinks) {
        keptBySecondName_.emplace(songDosName);
    } else {
        files.erase(song);
    }
    files.emplace(std::string(oldDosName), std::move(bytes));
}

void MemoryFileServices::replaceSong(std::string_view finishedDosName, std::string_view songDosName) {
    auto finished = files.find(finishedDosName);
    if (finished == files.end()) raise(errorCode::fileNotFound);
    auto song = files.find(songDosName);
    if (song != files.end() && keptBySecondName_.find(songDosName) == keptBySecondName_.end())
        raise(errorCode::fileAlreadyExists);
    std::string bytes = std::move(finished->second);
    files.erase(finished);
    files[std::string(songDosName)] = std::move(bytes);
}

void MemoryFileServices::remove(std::string_view dosName) {
    if (removeFailure) raise(*removeFailure);
    if (auto f = files.find(dosName); f != files.end()) files.erase(f);
}

bool MemoryFileServices::sameFile(std::string_view dosNameA, std::string_view dosNameB) {
    const DosNameLess less;
    return files.find(dosNameA) != files.end() && !less(dosNameA, dosNameB) && !less(dosNameB, dosNameA);
}

}  // namespace noza
