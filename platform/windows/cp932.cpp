// Shift-JIS on Windows: the code-page functions, with code page 932 named directly so that
// the result does not depend on the system's own ANSI code page.
#include <windows.h>

#include "platform/cp932.h"
#include "platform/windows/code_pages.h"

namespace noza::platform {

namespace {

constexpr UINT cp932 = 932;

}  // namespace

std::wstring widened(unsigned codePage, std::string_view bytes) {
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

std::string narrowed(unsigned codePage, const std::wstring& text, const char* replacement) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      replacement, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, replacement, nullptr);
    return out;
}

// The console is written in code page 932 itself, so no UTF-8 is ever asked for.
bool localeIsUtf8() { return false; }

std::string cp932ToUtf8(std::string_view bytes) { return narrowed(CP_UTF8, widened(cp932, bytes)); }

std::string utf8ToCp932(std::string_view text) { return narrowed(cp932, widened(CP_UTF8, text), "?"); }

struct Cp932ToUtf8::State {};

Cp932ToUtf8::Cp932ToUtf8() : state_(std::make_unique<State>()) {}
Cp932ToUtf8::~Cp932ToUtf8() = default;

void Cp932ToUtf8::append(std::string& out, std::string_view bytes) { out += cp932ToUtf8(bytes); }

}  // namespace noza::platform
