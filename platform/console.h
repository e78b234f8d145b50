#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/formed_lines.h"
#include "base/numbered_text.h"
#include "base/raw_buffer.h"
#include "frame/host.h"
#include "frame/run_context.h"
#include "platform/cp932.h"

namespace noza::platform {

// Standard output: in a UTF-8 locale the Shift-JIS bytes are transcoded, in any other locale
// they are written as they are. On a terminal, control bytes (which only file contents can
// bring) are shown as visible substitutes, so a song title cannot drive the terminal.
//
// It costs what it prints: the program's own texts come in UTF-8 from the text tables, found
// by where they stand, only bytes from the song go through the converter, which is opened
// once; output waits in a buffer unless it goes to a terminal, where every print is
// shown at once. A line that needs no converting is formatted straight into the buffer.
class StandardOutput final : public Console {
public:
    // Off a terminal a full buffer goes out in one write: 256 KB takes a long log in a quarter of
    // the writes that 64 KB does, and still stays in the processor's cache while it fills (1 MB
    // was measured slower).
    static constexpr std::size_t bufferSize = 256 * 1024;

    StandardOutput(std::FILE* stream, bool utf8, bool terminal);
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    void print(std::string_view bytes) override;
    void printLine(std::string_view bytes) override;
    void printLine(std::string_view text, std::string_view value) override;
    void printForm(const LogForm& form, std::span<const std::string_view> values) override;

    // Ends the output as the program exits. Messages end without a line end, as on MS-DOS,
    // whose prompt began on a new line: on a terminal a line end follows a last line without
    // one, so that the shell's prompt starts on a line of its own. Returns 0, or the errno of
    // the first write that failed (the output is then incomplete).
    int finish();
    // Standard output is lost from the start (the program was started without it): the run
    // goes on, and finish() tells of `errnoValue`.
    void lost(int errnoValue) {
        if (error_ == 0) error_ = errnoValue;
    }

    bool isTerminal() const { return terminal_; }

    // The bytes as they reach the stream, for tests.
    std::string encode(std::string_view bytes);

private:
    // Hands the encoded bytes piece by piece to `out`. `fromSong`: bytes that come from a file
    // or are made while the program runs, never one of the program's own texts.
    template <class Out>
    void encodeTo(Out&& out, std::string_view bytes, bool fromSong = false);
    // The UTF-8 copy of one of the program's own texts, or nullptr: by where the text stands,
    // else by its bytes.
    const std::string_view* ownText(std::string_view bytes) const;
    const std::string_view* ownTextAt(std::string_view bytes) const;  // by where it stands only
    const std::string_view* ownTextByBytes(std::string_view bytes) const;
    template <class Out>
    void transcodeTo(Out&& out, std::string_view bytes);
    void append(std::string_view bytes);
    // The ways a line of a text and a value reaches the buffer; one is chosen for the stream.
    // Any locale but UTF-8 off a terminal: the bytes as they are, a line end after them, in
    // one piece.
    void appendLine(std::string_view text, std::string_view value);
    void appendLongLine(std::string_view text, std::string_view value);  // past the buffer's room
    // A UTF-8 locale off a terminal: in one piece too when no part needs the converter, the
    // text as its copy when it is one of the program's own.
    void appendUtf8Line(std::string_view text, std::string_view value);
    // A line of a form with its value.
    struct Line {
        std::string_view text;
        std::string_view value;
    };
    // Lines one after another; true when every one went straight into the buffer, each value's
    // place there then in `valueAt` (from the first line's start).
    bool printLines(std::span<const Line> lines, std::vector<std::uint32_t>& valueAt);
    // Lines of the same stream one after another: `textOf` gives a line's text as it goes into
    // the buffer, or nullptr where the line takes the way it is chosen for the stream.
    template <class TextOf>
    bool appendLines(std::span<const Line> lines, TextOf textOf, std::vector<std::uint32_t>& valueAt);
    // The lines of the form printed last, when it is `form` and every value is as long as its
    // value was then: copied whole as they were made, only the values put in anew. False when
    // they cannot be, or when the buffer has no room for them.
    bool copyFormed(const LogForm& form, std::span<const std::string_view> values);
    // On a terminal, and for the parts the converter takes: piece by piece as encodeTo gives
    // them, shown at once on a terminal.
    void printEncodedLine(std::string_view text, std::string_view value);
    void printed();
    void flush();

    std::FILE* stream_;
    bool utf8_;
    bool terminal_;
    void (StandardOutput::*writeLine_)(std::string_view text, std::string_view value);
    bool atLineStart_ = true;
    int error_ = 0;
    RawBuffer<char> buffer_;
    std::size_t filled_ = 0;
    std::string converted_;  // bytes the converter gave back, on their way to the buffer
    std::unique_ptr<Cp932ToUtf8> converter_;  // in a UTF-8 locale, once it is needed
    // The program's own texts where they stand: each text table keeps the bytes of all its
    // texts in one array, and a view that starts where one of them starts and is as long is
    // that text. So a text's UTF-8 copy is chosen by one look at its place, not by its bytes.
    struct OwnTable {
        std::uintptr_t begin = 0;
        std::size_t size = 0;
        std::span<const TextCopy> copies;
        std::vector<std::uint16_t> textAt;  // by offset: 1 + the index of the copy of the text there, or 0
    };
    std::array<OwnTable, 3> ownTables_;
    // The form last printed straight into the buffer, as its lines were made there.
    FormedLines formed_;
    // The same texts by their bytes, for a copy of one made while the program runs.
    mutable std::unordered_map<std::string_view, std::string_view> ownTexts_;  // Shift-JIS to UTF-8
};

// The plain line for standard error when standard output could not be written: what failed,
// how the run ended (`status`) and what became of the song, since the log and the messages
// that would have said so are lost.
std::string lostOutputLine(int errnoValue, int status, SongOutcome song);

// Runs the program on the tail and ends its output: the plain lines of a failure, the note for
// names the shell expanded (`ignoredNamesNote`, shown once a song was converted), the line for
// a lost standard output. Returns the exit status; the host's display
// gives the terminal back when /E ends the run from the full screens; `codeForErrno` is the
// host's file-error table, for a failed write of standard output after a run that went well.
int runAndEnd(Host& host, StandardOutput& console, const std::string& tail, const std::string& ignoredNamesNote,
              ErrorCode (*codeForErrno)(int));

}  // namespace noza::platform
