#pragma once
// The language she speaks in: every text of the program is in Japanese (the MS-DOS form's bytes)
// and in English, and one run uses one of them throughout.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace noza {

enum class Language { japanese, english };

// The settings that choose it, as gettext reads them: the locale of messages is the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty; under C or POSIX (or none) it is
// Japanese, whatever else is set. Otherwise LANGUAGE, a list, decides by its first entry when it
// is set, and else the locale does.
inline constexpr const char* localeSettings[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
inline constexpr const char* languageListSetting = "LANGUAGE";

// Japanese for a setting that says ja (ja, ja_JP.UTF-8...), or no more than C or POSIX; English
// for any other language.
Language languageNamed(std::string_view setting);
// The language those settings choose; `unset` when none of them is set (Windows then asks the
// system for the language of its interface).
Language languageFromSettings(const std::function<std::optional<std::string>(const char* name)>& setting,
                              Language unset = Language::japanese);

// The same for the settings of this process's environment.
Language languageFromEnvironment(Language unset = Language::japanese);

// Every text of the program in that language from now on.
void useLanguage(Language language);
Language languageInUse();

}  // namespace noza
