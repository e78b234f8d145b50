/*
 * Settles the run's language in two steps. The locale settings are first weighed into a Language,
 * which changes nothing by itself. useLanguage then switches the three text tables together and
 * records the choice, which is Japanese until then.
 */
#include "frame/language.h"

#include <cstdlib>

#include "log/texts.h"
#include "frame/texts.h"
#include "screen/texts.h"

namespace noza {

namespace {
Language inUse = Language::japanese;
}  // namespace

Language languageNamed(std::string_view setting) {
    // Without a colon the whole setting is kept, so a list and a single locale share this path:
    // "en_GB.UTF-8:ja" becomes "en_GB.UTF-8", then "en".
    const std::string_view first = setting.substr(0, setting.find(':'));
    // The language part: up to the territory, the character set or the modifier.
    const std::string_view language = first.substr(0, first.find_first_of("_.@"));
    if (language.empty() || language == "C" || language == "POSIX" || language == "ja") return Language::japanese;
    return Language::english;
}

Language languageFromSettings(const std::function<std::optional<std::string>(const char* name)>& setting,
                              Language unset) {
    const auto valueOf = [&](const char* name) {
        std::optional<std::string> value = setting(name);
        // Empty counts as unset, so an empty LC_ALL still lets LANG decide.
        return value && !value->empty() ? value : std::nullopt;
    };
    std::optional<std::string> locale;
    for (const char* name : localeSettings)
        if (!locale) locale = valueOf(name);
    const std::optional<std::string> list = valueOf(languageListSetting);
    if (!locale) return list ? languageNamed(*list) : unset;
    // languageNamed answers Japanese for C.UTF-8 too, so the prefix tells it from a real ja
    // locale: with LANGUAGE=en, C.UTF-8 stays Japanese while ja_JP goes on to English.
    if (languageNamed(*locale) == Language::japanese && !locale->starts_with("ja")) return Language::japanese;
    return languageNamed(list ? *list : *locale);
}

Language languageFromEnvironment(Language unset) {
    return languageFromSettings(
        [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        unset);
}

void useLanguage(Language language) {
    const bool english = language == Language::english;
    text::useLogTexts(english);
    text::useFrameTexts(english);
    text::useScreenTexts(english);
    inUse = language;
}

Language languageInUse() { return inUse; }

}  // namespace noza
