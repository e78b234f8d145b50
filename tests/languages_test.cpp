// Her two languages: which one the settings choose, that every English text fits where its
// Japanese one is drawn, and that choosing a language changes every text the program uses.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "base/shift_jis.h"
#include "log/texts.h"
#include "frame/error_reporter.h"
#include "frame/language.h"
#include "frame/texts.h"
#include "screen/option_screen.h"
#include "screen/texts.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

TEST(Languages, TheSettingsChooseAsGettextReadsThem) {
    using Settings = std::map<std::string, std::string>;
    const Language ja = Language::japanese, en = Language::english;
    struct Case {
        Settings settings;
        Language expected;
    } cases[] = {
        {{}, ja},  // nothing set: the C locale
        {{{"LANG", "C"}}, ja},
        {{{"LANG", "POSIX"}}, ja},
        {{{"LANG", "C.UTF-8"}}, ja},
        {{{"LANG", "ja_JP.UTF-8"}}, ja},
        {{{"LANG", "ja_JP.eucJP"}}, ja},
        {{{"LANG", "en_US.UTF-8"}}, en},
        {{{"LANG", "de_DE@euro"}}, en},
        {{{"LANG", "fr"}}, en},
        {{{"LANG", "java"}}, en},  // not "ja" itself
        // LC_ALL over LC_MESSAGES over LANG; an empty one does not count.
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, en},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "ja_JP.UTF-8"}, {"LANG", "en_US.UTF-8"}}, ja},
        {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, ja},
        // LANGUAGE's first entry, unless the locale is C: her Japanese voice in an English session.
        {{{"LANGUAGE", "ja"}, {"LANG", "en_US.UTF-8"}}, ja},
        {{{"LANGUAGE", "ja:en"}, {"LANG", "en_US.UTF-8"}}, ja},
        {{{"LANGUAGE", "en:ja"}, {"LANG", "ja_JP.UTF-8"}}, en},
        {{{"LANGUAGE", "en_US"}, {"LC_ALL", "C"}}, ja},
        {{{"LANGUAGE", ""}, {"LANG", "en_US.UTF-8"}}, en},
    };
    for (const Case& c : cases) {
        const auto setting = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.settings.find(name);
            return found == c.settings.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        std::string shown;
        for (const auto& [name, value] : c.settings) shown += name + "=" + value + " ";
        EXPECT_EQ(languageFromSettings(setting), c.expected) << shown;
    }
    // With nothing set, Windows asks its interface: what it says stands.
    EXPECT_EQ(languageFromSettings([](const char*) { return std::nullopt; }, en), en);
}

// The columns a text takes on her screens: two for each double-byte character.
int columns(std::string_view bytes) {
    int n = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i, ++n)
        if (isShiftJisLeadByte(static_cast<std::uint8_t>(bytes[i])) && i + 1 < bytes.size()) {
            ++i;
            ++n;
        }
    return n;
}

TEST(Languages, EveryEnglishTextFitsWhereItsJapaneseOneStands) {
    // The screens' texts stand in fields as wide as the Japanese ones (the option screen's help
    // lines in its help strip, 76 columns blanked before each); the status words, the key prompt
    // and an empty track's memo cover what stood there before, so they are as wide.
    for (const TextPair& t : text::screenTextPairs) {
        if (std::string_view(t.name).ends_with("HelpLines")) {
            EXPECT_LE(columns(t.english), 76) << t.name << ": " << t.english;
        } else {
            EXPECT_LE(columns(t.english), columns(t.japanese)) << t.name << ": " << t.english;
        }
        if (std::string_view(t.name).starts_with("status") || std::string_view(t.name) == "keyPromptLine" ||
            std::string_view(t.name) == "emptyTrackMemo") {
            EXPECT_EQ(columns(t.english), columns(t.japanese)) << t.name;
        }
    }
    // The conversion's texts that the progress screen shows too.
    for (const TextPair& t : text::logTextPairs) {
        if (std::string_view(t.name) == "waitingMessage" || std::string_view(t.name) == "workFileKeptLine") {
            EXPECT_LE(columns(t.english), columns(t.japanese)) << t.name;
        }
    }
    // The pages fit an 80-column terminal; the messages the screen's message line (75 columns),
    // a DOS name of 12 in place of {}.
    for (const TextPair& t : text::frameTextPairs) {
        const std::string_view name = t.name;
        if (name == "helpPage" || name == "optionsPage" || name.starts_with("greeting")) {
            EXPECT_LE(columns(t.english), 79) << t.name << ": " << t.english;
        }
        if (name == "errorMessages") {
            std::string shown(t.english);
            if (const std::size_t at = shown.find("{}"); at != std::string::npos) shown.replace(at, 2, "SONGNAME.RCP");
            EXPECT_LE(columns(shown), 75) << t.english;
        }
    }
}

// Choosing English changes every text, the option screen's items among them; choosing Japanese
// gives the MS-DOS form's bytes back. The value tags of the log stay the same.
TEST(Languages, ChoosingALanguageChangesEveryText) {
    useLanguage(Language::english);
    EXPECT_EQ(languageInUse(), Language::english);
    EXPECT_EQ(text::stepEnd, ">Done");
    EXPECT_EQ(text::tagOpenFile, "OPEN_FILE;");
    EXPECT_EQ(text::goodbyeLine, "Be nice to Noza-chan again, bye-byeee!");
    EXPECT_EQ(text::helpPage[9], "  Use me like this:  noza SONG [SOUND.CM6] [/switches]");
    EXPECT_EQ(optionItems()[6].title, "On a V30 CPU");
    EXPECT_EQ(text::errorMessages.back().number, 214);
    useLanguage(Language::japanese);
    EXPECT_EQ(text::stepEnd, test::sjis("＞処理終了"));
    EXPECT_EQ(optionItems()[6].title, test::sjis("Ｖ３０のＣＰＵで"));
    EXPECT_EQ(text::goodbyeLine, test::sjis("またノザちゃんを可愛がってね、ばいば～い☆"));
}

// Every code that has a message says in English what went wrong and what to do, naming the
// file it concerns.
TEST(Languages, EveryMessageInEnglish) {
    const std::map<int, std::string> expected = {
        {52, "I don't like the name SONG.RCP! Please give me a plainer one."},
        {53, "I can't find SONG.RCP! Check its name and where it is, okay?"},
        {54, "I can't write SONG.RCP: is it protected? With /R I'd leave it be."},
        {58, "SONG.RCP is there already, so I won't touch it!"},
        {61, "The disk is full, so I can't write SONG.RCP! Make some room first."},
        {64, "The name SONG.RCP is strange! A song names a CM6 file beside it, okay?"},
        {68, "I can't use that drive... what shall I do?"},
        {70, "I can't write SONG.RCP! Don't protect it, please."},
        {71, "The disk won't work with SONG.RCP... I don't know anything about it!"},
        {76, "I can't find the folder of SONG.RCP. Tell me more exactly, okay?"},
        {200, "Tell me a song, or I'll cry!  noza SONG [SOUND.CM6]  (/? for help)"},
        {201, "I don't know SONG.RCP, sorry! Is it really an RCP song?"},
        {202, "SONG.RCP names no CM6 file! Add SOUND.CM6 after it, or use /O or /C."},
        {203, "I don't understand SONG.RCP! Is it a whole CM6 file (22,601 bytes)?"},
        {204, "SONG.RCP is too big for my tracks, sorry! (/C needs far less room)"},
        {205, "SONG.RCP ends too early, you scared me! Is it a whole copy?"},
        {206, "NOZA.RCP is my work file's name: rename the song first, okay?"},
        {207, "SONG.RCP has a tempo of 0, I don't know what to do! Give it a tempo."},
        {208, "NOZA.ADR is the file I write: rename yours first, okay?"},
        {209, "Another Noza-chan is using NOZA.RCP: wait till it's done, okay?"},
        {210, "Keeping NOZA.RCP (/R) works one song at a time, big brother."},
        {211, " is a switch I don't know! Look them up with /D."},
        {212, "SONG.RCP has my set-up in it already: I can't put it in twice!"},
        {213, "My screens need 80 x 25. Add /M and I'll tell you in a log instead!"},
        {214, "I don't understand SONG.RCP! Is it a whole GSD file (2,673 bytes)?"},
    };
    useLanguage(Language::english);
    std::size_t messages = 0;
    for (const NumberedText& m : text::errorMessages) {
        ++messages;
        const auto wanted = expected.find(m.number);
        ASSERT_NE(wanted, expected.end()) << m.number;
        EXPECT_EQ(messageNaming(m.text, "SONG.RCP"), wanted->second) << m.number;
    }
    EXPECT_EQ(messages, expected.size());
    // With nothing known to name, "it"; after the name (a folder's summary), on from it.
    EXPECT_EQ(messageNaming(*messageFor(53), ""), "I can't find it! Check its name and where it is, okay?");
    EXPECT_EQ(messageNaming(*messageFor(202), "B.RCP", true),
              " names no CM6 file! Add SOUND.CM6 after it, or use /O or /C.");
    useLanguage(Language::japanese);
    EXPECT_EQ(messageNaming(*messageFor(202), "B.RCP"), test::sjis("ＲＣＰファイルにＣＭ６のファイル名がはいってなかったよぉ。"));
}

}  // namespace
}  // namespace noza
