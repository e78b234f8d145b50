#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace noza {

// The file services as the program uses them: raw bytes strictly in order, one at a time,
// no seeking, no line-end translation, no end mark. Names are DOS names (Shift-JIS, "\"
// separators, upper case); the host turns them into its own paths. Every failure raises the
// ErrorCode of the file-error table and never returns.

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte; nothing once the end has been passed, without raising anything.
    virtual std::optional<std::uint8_t> readByte() = 0;
    // True once a read has come back without a byte.
    virtual bool atEnd() const = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // The bytes land exactly as passed.
    virtual void write(std::string_view bytes) = 0;
    void writeByte(std::uint8_t b) {
        const char c = static_cast<char>(b);
        write(std::string_view(&c, 1));
    }
};

class InputFile : public ByteSource {
public:
    // The next byte; a read past the end raises 62 (input past end).
    std::uint8_t readCheckedByte() {
        const std::optional<std::uint8_t> b = readByte();
        if (!b) raise(errorCode::inputPastEnd);
        return *b;
    }
    virtual void close() = 0;
};

class OutputFile : public ByteSink {
public:
    // The text followed by CR LF.
    virtual void writeLine(std::string_view text) = 0;
    // Everything written is in the file afterwards; raises 61 when it cannot be.
    virtual void close() = 0;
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
};

// The file services of one run. Every file the run creates is removed again when the run
// fails before it hands its files over, so nothing half-done stays behind to look like a
// result. A removal that fails itself is passed over: the run still reports what went wrong
// first.
class RunFiles final : public FileServices {
public:
    // `onHandOver` hears when the files are handed over.
    explicit RunFiles(FileServices& files, std::function<void()> onHandOver = {})
        : files_(files), onHandOver_(std::move(onHandOver)) {}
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
        return files_.openForReading(dosName);
    }
    std::unique_ptr<OutputFile> create(std::string_view dosName) override {
        std::unique_ptr<OutputFile> file = files_.create(dosName);
        created_.emplace_back(dosName);
        return file;
    }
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

private:
    FileServices& files_;
    std::function<void()> onHandOver_;
    std::vector<std::string> created_;
};

}  // namespace noza
