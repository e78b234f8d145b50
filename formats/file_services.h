#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "frame/error.h"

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
    // An existing file, read from its first byte. 53, 76, 64, 52, 68, 71.
    virtual std::unique_ptr<InputFile> openForReading(std::string_view dosName) = 0;
    // A new, empty file; an existing one of the name is emptied first. 70, 76, 64, 52, 68, 71.
    virtual std::unique_ptr<OutputFile> create(std::string_view dosName) = 0;
    // The file takes the new name in the same directory; 58 when a file of that name exists.
    virtual void rename(std::string_view fromDosName, std::string_view toDosName) = 0;
    // Removes a file that the run made itself (a partial WorkFile after a refusal).
    virtual void remove(std::string_view dosName) = 0;
    // True when both names lead to one existing file (same file in any letter case).
    virtual bool sameFile(std::string_view dosNameA, std::string_view dosNameB) = 0;
};

}  // namespace noza
