#include <gtest/gtest.h>

#include <functional>

#include "base/number_text.h"
#include "log/texts.h"
#include "frame/texts.h"
#include "platform/console.h"
#include "screen/texts.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

using test::bytes;

TEST(Texts, AreShiftJisBytesOfTheReadableTable) {
    // "＞処理終了" is used by nearly every step of the log.
    EXPECT_EQ(std::string(text::abnormalEndLine).substr(0, 2), bytes({0x81, 0x84}));
    EXPECT_EQ(std::string(text::versionLine), "NOZA.EXE  Version 0.09  1994.12.24-1995.02.06-");
    EXPECT_EQ(std::string(text::keyPromptLine),
              bytes({0x82, 0xC8, 0x82, 0xC9, 0x82, 0xA9, 0x82, 0xDA, 0x82, 0xBD, 0x82, 0xF1, 0x82, 0xF0, 0x82,
                     0xA8, 0x82, 0xB5, 0x82, 0xC4, 0x82, 0xCB, 0x81, 0x42}) +
                  std::string(22, ' '));
    // The ideographic space is 81 40; the help page's line 19 (18 before the line of the CM6
    // file's name) starts with eight ASCII blanks.
    EXPECT_EQ(std::string(text::helpPage[2]).substr(0, 6), bytes({0x81, 0x40, 0x81, 0x40, 0x81, 0x77}));
    EXPECT_EQ(std::string(text::helpPage[18]).substr(0, 9), "        /");
    EXPECT_EQ(text::helpPage.size(), 21u);
}

// A console in a UTF-8 locale prints the copies made at build time instead of converting the
// texts: each must be what the conversion at run time gives.
TEST(Texts, UtfEightCopiesAreWhatTheConsoleWouldConvert) {
    auto check = [](std::span<const TextCopy> copies) {
        for (const TextCopy& t : copies)
            EXPECT_EQ(std::string(t.utf8), platform::cp932ToUtf8(t.shiftJis)) << platform::cp932ToUtf8(t.shiftJis);
    };
    check(text::frameTextCopies);
    check(text::logTextCopies);
    check(text::screenTextCopies);
    // The copies hold every text of a table: here the help page's lines.
    for (std::string_view line : text::helpPage) {
        bool found = false;
        for (const TextCopy& t : text::frameTextCopies) found = found || t.shiftJis == line;
        EXPECT_TRUE(found) << platform::cp932ToUtf8(line);
    }
}

// Each table keeps the bytes of all its texts in one array, a text after the other, and every
// text is a view into it: a console tells the program's own texts by where they stand.
TEST(Texts, EachTableIsOneStretchOfItsTexts) {
    struct Table {
        const char* layer;
        std::string_view bytes;
        std::span<const TextCopy> copies;
    };
    const Table tables[] = {
        {"log", {text::logTextBytes, sizeof text::logTextBytes - 1}, text::logTextCopies},
        {"frame", {text::frameTextBytes, sizeof text::frameTextBytes - 1}, text::frameTextCopies},
        {"screen", {text::screenTextBytes, sizeof text::screenTextBytes - 1}, text::screenTextCopies},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.layer);
        const char* next = t.bytes.data();
        for (const TextCopy& copy : t.copies) {
            EXPECT_EQ(copy.shiftJis.data(), next) << platform::cp932ToUtf8(copy.shiftJis);
            next = copy.shiftJis.data() + copy.shiftJis.size();
        }
        EXPECT_EQ(next, t.bytes.data() + t.bytes.size());
    }
    // The named texts, lists and numbered texts are those views themselves.
    const auto inside = [](std::string_view text, std::string_view bytes) {
        const std::less_equal<const char*> notAfter;
        return notAfter(bytes.data(), text.data()) && notAfter(text.data() + text.size(), bytes.data() + bytes.size());
    };
    const std::string_view convertBytes(text::logTextBytes, sizeof text::logTextBytes - 1);
    const std::string_view frameBytes(text::frameTextBytes, sizeof text::frameTextBytes - 1);
    EXPECT_TRUE(inside(text::stepEnd, convertBytes));
    EXPECT_TRUE(inside(text::helpPage[18], frameBytes));
    EXPECT_TRUE(inside(text::greetingFirstLine[0].text, frameBytes));
    EXPECT_EQ(text::logTextCopies[0].shiftJis.data(), text::stepEnd.data());
}

TEST(Texts, EndOfStepLineIsPinned) {
    EXPECT_EQ(test::sjis("＞処理終了"), bytes({0x81, 0x84, 0x8F, 0x88, 0x97, 0x9D, 0x8F, 0x49, 0x97, 0xB9}));
    EXPECT_EQ(std::string(text::goodbyeLine), test::sjis("またノザちゃんを可愛がってね、ばいば～い☆"));
    // The wave dash of the goodbye line is the Shift-JIS 81 60 the machine printed.
    EXPECT_NE(std::string(text::goodbyeLine).find(bytes({0x81, 0x60})), std::string::npos);
}

// The version is one value: the banner, the screens' kana and --version all show it.
TEST(Texts, TheVersionIsOneValue) {
    const std::string answer(text::versionAnswer);
    const std::string version = answer.substr(5, answer.find(':') - 5);  // "noza 0.09: ..."
    EXPECT_NE(std::string(text::versionLine).find("Version " + version + " "), std::string::npos);
    std::string wide;  // the digits and the point as the kana line writes them, full width
    for (char c : version) wide += c == '.' ? std::string(".") : test::sjis("０").substr(0, 1) + static_cast<char>(0x4F + (c - '0'));
    EXPECT_EQ(std::string(noza::text::versionKana), test::sjis("ばぁじょん") + wide);
}

}  // namespace
}  // namespace noza

namespace noza {
namespace {

// The log's numbers: the lowest digits in upper case and "h", held in place or as a string.
TEST(NumberText, HexadecimalForms) {
    struct Case {
        std::uint32_t value;
        std::size_t digits;
        std::string_view text;
    } cases[] = {
        {0, 4, "0000h"}, {0xB934, 4, "B934h"}, {0x1ABCD, 4, "ABCDh"}, {0xFF, 2, "FFh"},
        {0x7, 1, "7h"},  {0xFFFFFFFF, 8, "FFFFFFFFh"}, {0x12345678, 8, "12345678h"},
        {0x5ABC, 3, "ABCh"}, {0xF1234567, 7, "1234567h"}, {0x9D, 1, "Dh"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string_view(HexText::of(c.value, c.digits)), c.text);
        EXPECT_EQ(hexDigits(c.value, c.digits), c.text);
    }
    EXPECT_EQ(hex4(0x2C), "002Ch");
    EXPECT_EQ(hex2(0x0A), "0Ah");
    EXPECT_EQ(hexAtLeast(0x10020, 4), "10020h");
    EXPECT_EQ(hexAtLeast(0x30, 4), "0030h");
}

}  // namespace
}  // namespace noza
