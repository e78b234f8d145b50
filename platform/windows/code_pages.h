#pragma once
// Text between Windows' wide characters and a code page's bytes (932 for Shift-JIS, CP_UTF8),
// the code page always named, never the system's own ANSI one.
#include <string>
#include <string_view>

namespace noza::platform {

std::wstring widened(unsigned codePage, std::string_view bytes);
// `replacement` stands for each character the code page has no place for (none: the system's).
std::string narrowed(unsigned codePage, const std::wstring& text, const char* replacement = nullptr);

}  // namespace noza::platform
