#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/copy_few.h"
#include "base/error.h"
#include "base/found_files.h"
#include "base/raw_buffer.h"

namespace noza {

// The file services as the program uses them: raw bytes strictly in order, no seeking, no
// line-end translation, no end mark. Names are DOS names (Shift-JIS, "\" separators, upper
// case); the host turns them into its own paths. Every failure raises the ErrorCode of the
// file-error table and never returns.
//
// The files keep their buffer inline: reading a byte or writing an event touches a pointer,
// and only filling or emptying the buffer crosses to the host's implementation.

class InputFile {
public:
    virtual ~InputFile() = default;
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The next byte; nothing once the end has been passed, without raising anything.
    std::optional<std::uint8_t> readByte() {
        if (next_ == end_ && !fill()) return std::nullopt;
        return *next_++;
    }
    // The next byte; a read past the end raises 62 (input past end).
    std::uint8_t readCheckedByte() {
        const std::optional<std::uint8_t> b = readByte();
        if (!b) raise(errorCode::inputPastEnd);
        return *b;
    }
    // True once a read has come back without a byte.
    bool atEnd() const { return atEnd_; }

    // The bytes read ahead and not taken yet, for copying many at once; empty at the end (a
    // read that comes back without a byte). `skip` takes some of them.
    std::span<const std::uint8_t> readAhead() {
        if (next_ == end_) fill();
        return {next_, end_};
    }
    void skip(std::size_t count) { next_ += count; }

    // Appends up to `count` further bytes to `bytes`, fewer where the file ends; how many.
    std::size_t readInto(std::vector<std::uint8_t>& bytes, std::size_t count) {
        std::size_t taken = 0;
        while (taken < count) {
            const std::span<const std::uint8_t> ahead = readAhead();
            if (ahead.empty()) break;
            const std::size_t n = std::min(ahead.size(), count - taken);
            bytes.insert(bytes.end(), ahead.begin(), ahead.begin() + static_cast<std::ptrdiff_t>(n));
            skip(n);
            taken += n;
        }
        return taken;
    }

    // The rest of the file where it lies, taken at once, when the file is held whole in memory
    // (mapped into it, or a file in memory): no byte is copied, and the bytes stay valid until
    // the file is closed. Nothing for a file that is read a stretch at a time.
    std::optional<std::span<const std::uint8_t>> takeRestInPlace() {
        if (!heldWhole()) return std::nullopt;
        const std::span<const std::uint8_t> rest = readAhead();
        skip(rest.size());
        return rest;
    }

    // True when the file's first stretch is the whole file and stays valid until it is closed.
    virtual bool heldWhole() const { return false; }

    // How many bytes the file held when it was opened, where the host can tell before reading.
    virtual std::optional<std::uint64_t> size() const { return std::nullopt; }

    virtual void close() = 0;

protected:
    // The next stretch of the file, which stays valid until the next call; empty at its end.
    virtual std::span<const std::uint8_t> nextStretch() = 0;
    // A closed file has nothing read ahead: the next read asks for a stretch (and fails).
    void dropReadAhead() { next_ = end_ = nullptr; }

private:
    bool fill() {
        const std::span<const std::uint8_t> stretch = nextStretch();
        next_ = stretch.data();
        end_ = next_ + stretch.size();
        if (stretch.empty()) atEnd_ = true;
        return !stretch.empty();
    }

    const std::uint8_t* next_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    bool atEnd_ = false;
};

class OutputFile {
public:
    virtual ~OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The bytes land exactly as passed.
    void write(std::span<const std::uint8_t> bytes) {
        if (bytes.size() <= static_cast<std::size_t>(end_ - next_)) {
            copyFew(next_, bytes.data(), bytes.size());
            next_ += bytes.size();
        } else {
            writeThrough(bytes);
        }
    }
    void write(std::string_view bytes) {
        write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    void writeByte(std::uint8_t b) {
        if (next_ != end_) {
            *next_++ = b;
        } else {
            writeThrough(std::span<const std::uint8_t>(&b, 1));
        }
    }
    // Room for up to `most` bytes at the end of the buffer, to be filled in place and handed on
    // with fill(): a full buffer goes out first. Empty for a file without a buffer (and a
    // closed one), which takes every byte with write().
    std::span<std::uint8_t> room(std::size_t most) {
        if (next_ == end_) flushBuffer();
        return {next_, std::min<std::size_t>(most, static_cast<std::size_t>(end_ - next_))};
    }
    // The first `count` bytes of the room are written.
    void fill(std::size_t count) { next_ += count; }
    // The text followed by CR LF.
    void writeLine(std::string_view text) {
        write(text);
        write("\r\n");
    }
    // Everything written is in the file afterwards; raises 61 when it cannot be.
    virtual void close() = 0;

protected:
    // A buffer of `bufferSize` bytes; 0 hands every write on at once.
    explicit OutputFile(std::size_t bufferSize) : buffer_(bufferSize), next_(buffer_.data()), end_(next_ + bufferSize) {}

    // Takes bytes to the file, after all that came before them.
    virtual void store(std::span<const std::uint8_t> bytes) = 0;

    // Hands on what waits in the buffer; the implementations call it when they close, and
    // after closing stop buffering, so that a later write reaches store() (and fails).
    void flushBuffer() {
        const std::span<const std::uint8_t> pending(buffer_.data(), static_cast<std::size_t>(next_ - buffer_.data()));
        next_ = buffer_.data();
        if (!pending.empty()) store(pending);
    }
    void stopBuffering() { end_ = next_ = buffer_.data(); }

private:
    // The buffer goes out full, and what follows it in whole buffers at once: the file is
    // written a buffer at a time from its start, and a disk's file system takes each write in
    // whole blocks instead of finishing the last block of the one before.
    void writeThrough(std::span<const std::uint8_t> bytes) {
        const std::size_t room = next_ < end_ ? static_cast<std::size_t>(end_ - next_) : 0;
        next_ = std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(room), next_);
        bytes = bytes.subspan(room);
        flushBuffer();
        const std::size_t whole = buffer_.empty() ? bytes.size() : bytes.size() - bytes.size() % buffer_.size();
        if (whole > 0) store(bytes.first(whole));
        next_ = std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end(), next_);
    }

    RawBuffer<std::uint8_t> buffer_;
    std::uint8_t* next_;
    std::uint8_t* end_;
};

class FileServices {
public:
    virtual ~FileServices() = default;
    // An existing file, read from its first byte. 53 also for a name that leads to something
    // that is no file (a directory, a pipe, a device), 76, 64, 52, 68, 71.
    virtual std::unique_ptr<InputFile> openForReading(std::string_view dosName) = 0;
    // A new, empty file of this run's own, held for the rest of the run so that no other run
    // can take it: what stood under the name before (a leftover file, a link) is replaced,
    // and nothing it shared its contents with is touched. A second create of a name this run
    // holds empties the file. 70 when the name is a directory, a pipe or a device; 209 when
    // another run holds the name; 76, 64, 52, 68, 71.
    virtual std::unique_ptr<OutputFile> create(std::string_view dosName) = 0;
    // The song takes the old name as a second name, so that it keeps its own name until the
    // converted song replaces it; where the file system has no second names, it is renamed
    // instead. 58 when a file of the old name exists; 53, 76, 64, 5.
    virtual void keepAsOld(std::string_view songDosName, std::string_view oldDosName) = 0;
    // The finished file takes the song's name in one step, with the song's permission bits,
    // and is on the disk before it does; the song, if it still has that name, is replaced.
    // 58 when another file took the name; 53, 76, 64, 61, 71, 5.
    virtual void replaceSong(std::string_view finishedDosName, std::string_view songDosName) = 0;
    // Removes a file that this run created and still holds (a partial WorkFile); a file that
    // another run made in its place stays.
    virtual void remove(std::string_view dosName) = 0;
    // True when both names lead to one existing file (same file in any letter case).
    virtual bool sameFile(std::string_view dosNameA, std::string_view dosNameB) = 0;
    // True when anything (a file, a directory, a link) stands under the name.
    virtual bool exists(std::string_view dosName) = 0;
    // True when the file may not be written by this run's user (its permission bits, its
    // read-only mark), so that it may not be replaced either, as on DOS.
    virtual bool writeProtected(std::string_view) { return false; }
    // Removes `oldDosName` while it is a second name of the song `songDosName` (the leftover of
    // a run that was interrupted between the song's two names); anything else stays.
    virtual void removeSecondName(std::string_view oldDosName, std::string_view songDosName) = 0;
    // A name as the user typed it, or as a folder's listing spells it: where names that differ
    // only in letter case stand side by side, this DOS name means the one spelled so.
    virtual void preferSpelling(std::string_view spelledDosName) = 0;
    // The files of the pattern's directory whose names match its last part (DOS wildcards * and
    // ?, in any letter case), in name order, each file once, however many names it has there;
    // each with the DOS name the run knows it by: the pattern's directory part and the file's
    // own name made a DOS name (dosLeafFormOf). Every file of the directory can be matched.
    virtual std::vector<FoundFile> matching(std::string_view dosPattern) = 0;
    // From now on the file's DOS name leads to the file itself (see FoundFiles), whatever else
    // that name could mean: a file found is converted as itself. What the services remember of
    // the names of the run before goes.
    virtual void nameFile(const FoundFile& file) = 0;
    // What the user's system calls the file of a DOS name, for a line that is not ノザちゃん's
    // own; nothing where that is the DOS name itself.
    virtual std::optional<std::string> hostNameOf(std::string_view) { return std::nullopt; }
};

// File services in front of other ones: every operation goes on to them unchanged, and a
// subclass overrides only those it adds something to.
class ForwardingFileServices : public FileServices {
public:
    explicit ForwardingFileServices(FileServices& files) : files_(files) {}

    std::unique_ptr<InputFile> openForReading(std::string_view dosName) override {
        return files_.openForReading(dosName);
    }
    std::unique_ptr<OutputFile> create(std::string_view dosName) override { return files_.create(dosName); }
    void keepAsOld(std::string_view songDosName, std::string_view oldDosName) override {
        files_.keepAsOld(songDosName, oldDosName);
    }
    void replaceSong(std::string_view finishedDosName, std::string_view songDosName) override {
        files_.replaceSong(finishedDosName, songDosName);
    }
    void remove(std::string_view dosName) override { files_.remove(dosName); }
    bool sameFile(std::string_view dosNameA, std::string_view dosNameB) override {
        return files_.sameFile(dosNameA, dosNameB);
    }
    bool exists(std::string_view dosName) override { return files_.exists(dosName); }
    bool writeProtected(std::string_view dosName) override { return files_.writeProtected(dosName); }
    void removeSecondName(std::string_view oldDosName, std::string_view songDosName) override {
        files_.removeSecondName(oldDosName, songDosName);
    }
    void preferSpelling(std::string_view spelledDosName) override { files_.preferSpelling(spelledDosName); }
    std::vector<FoundFile> matching(std::string_view dosPattern) override { return files_.matching(dosPattern); }
    void nameFile(const FoundFile& file) override { files_.nameFile(file); }
    std::optional<std::string> hostNameOf(std::string_view dosName) override { return files_.hostNameOf(dosName); }

protected:
    FileServices& files_;
};

// The file services of one run. Every file the run creates is removed again when the run
// fails before it hands its files over, so nothing half-done stays behind to look like a
// result. A removal that fails itself is passed over: the run still reports what went wrong
// first.
class RunFiles final : public ForwardingFileServices {
    // A failure of the services is told with the name of the file it concerns, so that the
    // user learns which file it was; it goes on to the one place that reports it.
    template <class Operation>
    static auto concerning(std::string_view dosName, Operation operation) {
        try {
            return operation();
        } catch (const NozaError& e) {
            if (!e.subject().empty()) throw;
            throw NozaError(e.code(), std::string(dosName));
        }
    }

public:
    // `onHandOver` hears when the files are handed over.
    explicit RunFiles(FileServices& files, std::function<void()> onHandOver = {})
        : ForwardingFileServices(files), onHandOver_(std::move(onHandOver)) {}
    ~RunFiles() override {
        for (const std::string& name : created_) {
            try {
                files_.remove(name);
            } catch (...) {
            }
        }
    }
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    // The files are complete: from here on they stay, whatever happens.
    void handOver() {
        created_.clear();
        if (onHandOver_) onHandOver_();
    }

    std::unique_ptr<InputFile> openForReading(std::string_view dosName) override {
        return concerning(dosName, [&] { return files_.openForReading(dosName); });
    }
    std::unique_ptr<OutputFile> create(std::string_view dosName) override {
        std::unique_ptr<OutputFile> file = concerning(dosName, [&] { return files_.create(dosName); });
        created_.emplace_back(dosName);
        return file;
    }
    void keepAsOld(std::string_view songDosName, std::string_view oldDosName) override {
        concerning(songDosName, [&] { files_.keepAsOld(songDosName, oldDosName); });
    }
    void replaceSong(std::string_view finishedDosName, std::string_view songDosName) override {
        concerning(songDosName, [&] { files_.replaceSong(finishedDosName, songDosName); });
    }
    void removeSecondName(std::string_view oldDosName, std::string_view songDosName) override {
        concerning(oldDosName, [&] { files_.removeSecondName(oldDosName, songDosName); });
    }
    void remove(std::string_view dosName) override {
        concerning(dosName, [&] { files_.remove(dosName); });
    }

private:
    std::function<void()> onHandOver_;
    std::vector<std::string> created_;
};

}  // namespace noza
