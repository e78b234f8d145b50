#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "frame/host.h"
#include "frame/run_sequence.h"

namespace noza::platform {

// True when the locale (LC_ALL, LC_CTYPE, LANG) asks for UTF-8. Call after setlocale.
bool localeIsUtf8();

// Shift-JIS bytes to UTF-8; a byte that starts no valid character becomes U+FFFD.
std::string cp932ToUtf8(std::string_view bytes);
// UTF-8 to Shift-JIS; a character that Shift-JIS cannot hold becomes "?".
std::string utf8ToCp932(std::string_view text);

// Standard output: in a UTF-8 locale the Shift-JIS bytes are transcoded, in any other locale
// they are written as they are. On a terminal, control bytes (which only file contents can
// bring) are shown as visible substitutes, so a song title cannot drive the terminal.
class StandardOutput final : public Console {
public:
    StandardOutput(std::FILE* stream, bool utf8, bool terminal) : stream_(stream), utf8_(utf8), terminal_(terminal) {}
    void print(std::string_view bytes) override;
    void printLine(std::string_view bytes) override;

    // Ends the output as the program exits. Messages end without a line end, as on MS-DOS,
    // whose prompt began on a new line: on a terminal a line end follows a last line without
    // one, so that the shell's prompt starts on a line of its own. Returns 0, or the errno of
    // the first write that failed (the output is then incomplete).
    int finish();

    // The bytes as they reach the stream, for tests.
    std::string encode(std::string_view bytes) const;

private:
    void put(std::string_view bytes);

    std::FILE* stream_;
    bool utf8_;
    bool terminal_;
    bool atLineStart_ = true;
    int error_ = 0;
};

// The plain line for standard error when standard output could not be written: what failed,
// how the run ended (`status`) and what became of the song, since the log and the messages
// that would have said so are lost.
std::string lostOutputLine(int errnoValue, int status, SongOutcome song);

}  // namespace noza::platform
