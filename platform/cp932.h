#pragma once
// Shift-JIS (code page 932) and the host's own text: the one place that knows how the host
// converts (iconv on POSIX, the code-page functions on Windows).
#include <memory>
#include <string>
#include <string_view>

namespace noza::platform {

// True when the locale (LC_ALL, LC_CTYPE, LANG) asks for UTF-8. Call after setlocale.
bool localeIsUtf8();

// Shift-JIS bytes to UTF-8; a byte that starts no valid character becomes U+FFFD.
std::string cp932ToUtf8(std::string_view bytes);
// UTF-8 to Shift-JIS; a character that Shift-JIS cannot hold becomes "?".
std::string utf8ToCp932(std::string_view text);

// Shift-JIS to UTF-8 with a converter opened once for a whole run.
class Cp932ToUtf8 {
public:
    Cp932ToUtf8();
    ~Cp932ToUtf8();
    Cp932ToUtf8(const Cp932ToUtf8&) = delete;
    Cp932ToUtf8& operator=(const Cp932ToUtf8&) = delete;
    // Appends the UTF-8 of `bytes` to `out`, U+FFFD for a byte that starts no character.
    void append(std::string& out, std::string_view bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace noza::platform
