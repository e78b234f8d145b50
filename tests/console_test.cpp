// Standard output as the terminal program writes it, into a file in memory: the lines that go
// straight into its buffer and those that go piece by piece must reach the stream alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "convert/texts.h"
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

}  // namespace
}  // namespace noza
