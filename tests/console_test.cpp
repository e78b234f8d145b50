// Standard output as the terminal program writes it, into a file in memory: the lines that go
// straight into its buffer and those that go piece by piece must reach the stream alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "log/texts.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

using test::sjis;

// The stream a StandardOutput writes to, read back once the output is finished.
class MemoryStream {
public:
    MemoryStream(bool utf8, bool terminal)
        : stream_(open_memstream(&data_, &size_)),
          out_(std::make_unique<platform::StandardOutput>(stream_, utf8, terminal)) {}
    ~MemoryStream() {
        out_.reset();
        std::fclose(stream_);
        std::free(data_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    platform::StandardOutput& out() { return *out_; }
    // Everything written, after the output's own end.
    std::string finished() {
        EXPECT_EQ(out_->finish(), 0);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
    std::unique_ptr<platform::StandardOutput> out_;
};

// The program's own texts by their place and by their bytes, parts of them and values after them.
TEST(Console, LinesOffATerminalAreTheirTextsAndValuesInTheLocalesForm) {
    const std::string copyOfStepEnd(text::stepEnd);  // the same bytes, elsewhere
    // The table keeps its texts one after another: "＞処理終了" is followed by "OPEN_FILE;".
    ASSERT_EQ(text::stepEnd.data() + text::stepEnd.size(), text::tagOpenFile.data());
    const std::string_view twoTexts(text::stepEnd.data(), text::stepEnd.size() + text::tagOpenFile.size());
    struct Case {
        const char* what;
        std::string_view text;
        std::string value;
        std::string inC;     // any locale but UTF-8
        std::string inUtf8;
    };
    const Case cases[] = {
        {"an own text", text::stepEnd, "", sjis("＞処理終了") + "\n", "＞処理終了\n"},
        {"an own tag and a number", text::tagDataSize, "0030h", "DATA_SIZE;0030h\n", "DATA_SIZE;0030h\n"},
        {"a copy of an own text", copyOfStepEnd, "", sjis("＞処理終了") + "\n", "＞処理終了\n"},
        {"the first character of an own text", text::stepEnd.substr(0, 2), "", sjis("＞") + "\n", "＞\n"},
        {"the last characters of an own text", text::stepEnd.substr(2), "", sjis("処理終了") + "\n",
         "処理終了\n"},
        {"an own text and the one after it", twoTexts, "", sjis("＞処理終了") + "OPEN_FILE;\n",
         "＞処理終了OPEN_FILE;\n"},
        {"a title from the song", text::tagTitle, sjis("ノザの歌"), "TITLE;" + sjis("ノザの歌") + "\n",
         "TITLE;ノザの歌\n"},
        {"an own text as the value", text::tagTitle, std::string(text::stepEnd), "TITLE;" + sjis("＞処理終了") + "\n",
         "TITLE;＞処理終了\n"},
        {"control bytes from the song", text::tagTitle, "A\x1B[2J\x7F", "TITLE;A\x1B[2J\x7F\n",
         "TITLE;A\x1B[2J\x7F\n"},
        {"half a character at the end", text::tagTrackMemo, sjis("ノザ") + "\x83", "TRACK_MEMO;" + sjis("ノザ") + "\x83\n",
         "TRACK_MEMO;ノザ\xEF\xBF\xBD\n"},
        {"a text made while running", "TRACK; 2 ", "", "TRACK; 2 \n", "TRACK; 2 \n"},
        {"nothing", "", "", "\n", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool utf8 : {false, true}) {
            MemoryStream two(utf8, false), one(utf8, false);
            two.out().printLine(c.text, c.value);
            one.out().printLine(std::string(c.text) + c.value);
            const std::string& expected = utf8 ? c.inUtf8 : c.inC;
            EXPECT_EQ(two.finished(), expected) << (utf8 ? "UTF-8" : "C");
            EXPECT_EQ(one.finished(), expected) << (utf8 ? "UTF-8, one part" : "C, one part");
        }
    }
}

// On a terminal a value's control bytes are shown as pictures, and every line is shown at once.
TEST(Console, LinesOnATerminalShowControlBytesAsPictures) {
    struct Case {
        bool utf8;
        std::string expected;
    };
    const Case cases[] = {
        {false, sjis("＞処理終了") + "\nTITLE;A?[2J?\n"},
        {true, "＞処理終了\nTITLE;A\xE2\x90\x9B[2J\xE2\x90\xA1\n"},
    };
    for (const Case& c : cases) {
        MemoryStream stream(c.utf8, true);
        stream.out().printLine(text::stepEnd);
        stream.out().printLine(text::tagTitle, "A\x1B[2J\x7F");
        EXPECT_EQ(stream.finished(), c.expected) << c.utf8;
    }
}

// Lines that fill the buffer many times over, one longer than the buffer, and prints between
// them: every byte arrives once and in order.
TEST(Console, ManyLinesAndLongOnesArriveWhole) {
    const std::string longValue(platform::StandardOutput::bufferSize + 4464, 'x');
    const int lines = static_cast<int>(3 * platform::StandardOutput::bufferSize / 13);
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "C");
        MemoryStream stream(utf8, false);
        std::string expected;
        for (int i = 0; i < lines; ++i) {
            stream.out().printLine(text::tagNumber, "0001h");
            expected += "NUMBER;0001h\n";
            if (i % (lines / 9) == lines / 9 - 1) {
                stream.out().printLine(text::tagTitle, longValue);
                stream.out().print("A");
                expected += "TITLE;" + longValue + "\nA";
            }
            if (i % 10 == 0) {
                stream.out().printLine(text::stepEnd);
                expected += utf8 ? "＞処理終了\n" : sjis("＞処理終了") + "\n";
            }
        }
        EXPECT_EQ(stream.finished(), expected);
    }
}

// The lines of a form, printed again and again as a long log prints a same-measure repeat's:
// each call prints what its lines would print one by one, whatever the values, the stream and
// the room left in the buffer.
TEST(Console, FormsPrintAsTheirLinesWouldOneByOne) {
    static constexpr FormLine lines[] = {{&text::sameMeasureGroup}, {&text::sameMeasureStart}, {&text::tagNumber, true},
                                         {&text::tagOffsetAddress, true}, {&text::stepEnd}};
    static constexpr LogForm whole{lines};
    static constexpr LogForm found{std::span(lines).first(3)};
    // A text that is none of the program's own: its lines go the long way in a UTF-8 locale.
    static const std::string madeBytes = sjis("ノザ;");
    static const std::string_view madeText = madeBytes, plainText = "PLAIN;";
    static const FormLine otherLines[] = {{&madeText, true}, {&plainText, true}};
    static const LogForm other{otherLines};
    struct Call {
        const LogForm* form;
        std::vector<std::string> values;
    };
    const std::vector<Call> calls = {
        {&whole, {"0001h", "002Ch"}},
        {&whole, {"0002h", "0030h"}},
        {&whole, {"12345h", "0030h"}},    // a value of another size
        {&whole, {"0003h", "0034h"}},
        {&whole, {sjis("ノザ") + "h", "0034h"}},  // as long, but the converter takes it in a UTF-8 locale
        {&whole, {"A\x1B[2J", "0034h"}},  // control bytes, shown as pictures on a terminal
        {&found, {"0004h"}},              // another form over the same lines
        {&whole, {"0005h"}},              // a value short: the line prints without one
        {&other, {"1h", "2h"}},
        {&whole, {"0006h", "0038h"}},
    };
    struct Stream {
        const char* what;
        bool utf8, terminal;
    };
    for (const Stream& s : {Stream{"C", false, false}, Stream{"UTF-8", true, false}, Stream{"C terminal", false, true},
                            Stream{"UTF-8 terminal", true, true}}) {
        SCOPED_TRACE(s.what);
        MemoryStream forms(s.utf8, s.terminal), oneByOne(s.utf8, s.terminal);
        // Over three buffers' worth, so that calls meet the buffer's end at many places.
        const std::size_t rounds = 3 * platform::StandardOutput::bufferSize / 500;
        for (std::size_t round = 0; round < rounds; ++round) {
            for (const Call& call : calls) {
                const std::vector<std::string_view> values(call.values.begin(), call.values.end());
                forms.out().printForm(*call.form, values);
                forEachLine(*call.form, values,
                            [&](std::string_view text, std::string_view value) { oneByOne.out().printLine(text, value); });
            }
            forms.out().print("A");
            oneByOne.out().print("A");
        }
        // Told by where they part: the whole of two logs of some MB is too much to show.
        const std::string printed = forms.finished(), expected = oneByOne.finished();
        const auto parted = std::mismatch(printed.begin(), printed.end(), expected.begin(), expected.end());
        const auto at = static_cast<std::size_t>(parted.first - printed.begin());
        EXPECT_TRUE(printed == expected) << "sizes " << printed.size() << " and " << expected.size() << ", apart from byte "
                                         << at << ": \"" << printed.substr(at, 40) << "\" where \""
                                         << expected.substr(at, 40) << "\" was expected";
    }
    // What a form's lines are: the texts in the locale's form, each value after its text.
    for (const bool utf8 : {false, true}) {
        MemoryStream stream(utf8, false);
        const std::string_view values[] = {"0001h", "002Ch"};
        stream.out().printForm(whole, values);
        stream.out().printForm(whole, values);
        const std::string stepEnd = utf8 ? "＞処理終了" : sjis("＞処理終了");
        const std::string once = std::string(stream.out().encode(text::sameMeasureGroup)) + "\n" +
                                 stream.out().encode(text::sameMeasureStart) + "\nNUMBER;0001h\nOFFSET_ADDRESS;002Ch\n" +
                                 stepEnd + "\n";
        EXPECT_EQ(stream.finished(), once + once) << utf8;
    }
}

}  // namespace
}  // namespace noza
