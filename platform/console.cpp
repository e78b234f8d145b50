#include "platform/console.h"

#include "base/copy_few.h"

#include "frame/error_reporter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "log/texts.h"
#include "frame/texts.h"
#include "screen/texts.h"
#include "frame/run_sequence.h"

namespace noza::platform {

namespace {

bool isControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

template <class Word>
std::uint64_t wordAt(std::string_view bytes, std::size_t at) {
    Word w;
    std::memcpy(&w, bytes.data() + at, sizeof w);
    return w;
}

// ASCII is the same in Shift-JIS and UTF-8. Looked at a word at a time, the last word
// overlapping the one before: a value is mostly a few bytes ("0030h", a name).
bool isAscii(std::string_view bytes) {
    const std::size_t n = bytes.size();
    std::uint64_t any = 0;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) any |= wordAt<std::uint64_t>(bytes, i);
        any |= wordAt<std::uint64_t>(bytes, n - 8);
    } else if (n >= 4) {
        any = wordAt<std::uint32_t>(bytes, 0) | wordAt<std::uint32_t>(bytes, n - 4);
    } else {
        for (char c : bytes) any |= static_cast<unsigned char>(c);
    }
    return (any & 0x8080808080808080u) == 0;
}

}  // namespace

StandardOutput::StandardOutput(std::FILE* stream, bool utf8, bool terminal)
    : stream_(stream), utf8_(utf8), terminal_(terminal),
      writeLine_(terminal ? &StandardOutput::printEncodedLine
                 : utf8   ? &StandardOutput::appendUtf8Line
                          : &StandardOutput::appendLine),
      buffer_(bufferSize) {
    if (!utf8_) return;
    // A text's place in its table names its copy: 1 + the copy's index, by the offset where the
    // text starts. An empty text starts where the next one does, and prints as nothing anyway.
    static_assert(std::max({text::logTextCopies.size(), text::frameTextCopies.size(),
                            text::screenTextCopies.size()}) < 0xFFFF);
    const auto table = [](const char* bytes, std::size_t size, std::span<const TextCopy> copies) {
        OwnTable t{reinterpret_cast<std::uintptr_t>(bytes), size, copies, std::vector<std::uint16_t>(size)};
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const std::string_view text = copies[i].shiftJis;
            if (!text.empty())
                t.textAt[reinterpret_cast<std::uintptr_t>(text.data()) - t.begin] = static_cast<std::uint16_t>(i + 1);
        }
        return t;
    };
    // The log's table first: most lines of a long log are the conversion's.
    ownTables_ = {table(text::logTextBytes, sizeof text::logTextBytes - 1, text::logTextCopies),
                  table(text::frameTextBytes, sizeof text::frameTextBytes - 1, text::frameTextCopies),
                  table(text::screenTextBytes, sizeof text::screenTextBytes - 1, text::screenTextCopies)};
}

StandardOutput::~StandardOutput() = default;

template <class Out>
void StandardOutput::transcodeTo(Out&& out, std::string_view bytes) {
    // ASCII is the same in both, and most values (numbers, names) are ASCII.
    if (!utf8_ || isAscii(bytes)) {
        out(bytes);
        return;
    }
    // Opened the first time it is needed: a run whose every text is the program's own or ASCII
    // loads no converter.
    if (!converter_) converter_ = std::make_unique<Cp932ToUtf8>();
    converted_.clear();
    converter_->append(converted_, bytes);
    out(std::string_view(converted_));
}

inline const std::string_view* StandardOutput::ownTextAt(std::string_view bytes) const {
    const auto address = reinterpret_cast<std::uintptr_t>(bytes.data());
    for (const OwnTable& table : ownTables_) {
        const std::uintptr_t offset = address - table.begin;
        if (offset >= table.size) continue;
        const std::uint16_t n = table.textAt[offset];
        if (n != 0 && table.copies[n - 1].shiftJis.size() == bytes.size()) return &table.copies[n - 1].utf8;
        break;  // a part of a text, or more than one
    }
    return nullptr;
}

inline const std::string_view* StandardOutput::ownText(std::string_view bytes) const {
    const std::string_view* own = ownTextAt(bytes);
    return own != nullptr ? own : ownTextByBytes(bytes);
}

const std::string_view* StandardOutput::ownTextByBytes(std::string_view bytes) const {
    // Made on first need: most runs print only texts found by their place.
    if (ownTexts_.empty()) {
        for (const TextCopy& t : text::frameTextCopies) ownTexts_.emplace(t.shiftJis, t.utf8);
        for (const TextCopy& t : text::logTextCopies) ownTexts_.emplace(t.shiftJis, t.utf8);
        for (const TextCopy& t : text::screenTextCopies) ownTexts_.emplace(t.shiftJis, t.utf8);
    }
    const auto own = ownTexts_.find(bytes);
    return own != ownTexts_.end() ? &own->second : nullptr;
}

template <class Out>
void StandardOutput::encodeTo(Out&& out, std::string_view bytes, bool fromSong) {
    if (utf8_ && !fromSong) {
        // The program's own texts hold no control bytes and come converted already.
        if (const std::string_view* own = ownText(bytes)) {
            out(*own);
            return;
        }
    }
    if (!terminal_) {
        transcodeTo(out, bytes);
        return;
    }
    std::size_t run = 0;  // start of the bytes waiting for transcoding
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A control byte is never part of a two-byte character, so it can be taken out here.
        if (!isControl(b)) continue;
        transcodeTo(out, bytes.substr(run, i - run));
        run = i + 1;
        if (utf8_) {
            // The Control Pictures block: U+2400 + byte, U+2421 for DEL.
            const unsigned code = b == 0x7F ? 0x2421 : 0x2400 + b;
            const char picture[] = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                                    static_cast<char>(0x80 | (code & 0x3F))};
            out(std::string_view(picture, sizeof picture));
        } else {
            out(std::string_view("?"));
        }
    }
    transcodeTo(out, bytes.substr(run));
}

std::string StandardOutput::encode(std::string_view bytes) {
    std::string out;
    encodeTo([&out](std::string_view piece) { out += piece; }, bytes);
    return out;
}

void StandardOutput::flush() {
    if (filled_ == 0) return;
    if (std::fwrite(buffer_.data(), 1, filled_, stream_) != filled_ && error_ == 0) error_ = errno;
    filled_ = 0;
    if (terminal_ && std::fflush(stream_) != 0 && error_ == 0) error_ = errno;
}

void StandardOutput::append(std::string_view bytes) {
    if (bytes.empty()) return;
    atLineStart_ = bytes.back() == '\n';
    if (bytes.size() > buffer_.size() - filled_) {
        flush();
        if (bytes.size() > buffer_.size()) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size() && error_ == 0) error_ = errno;
            return;
        }
    }
    std::memcpy(buffer_.data() + filled_, bytes.data(), bytes.size());
    filled_ += bytes.size();
}

// On a terminal every print shows at once; elsewhere the buffer goes out when it is full.
void StandardOutput::printed() {
    if (terminal_) flush();
}

void StandardOutput::print(std::string_view bytes) {
    encodeTo([this](std::string_view piece) { append(piece); }, bytes);
    printed();
}

[[gnu::always_inline]] inline void StandardOutput::appendLine(std::string_view text, std::string_view value) {
    const std::size_t size = text.size() + value.size() + 1;
    if (size > buffer_.size() - filled_) {
        appendLongLine(text, value);
        return;
    }
    char* at = buffer_.data() + filled_;
    copyFew(at, text.data(), text.size());
    copyFew(at + text.size(), value.data(), value.size());
    at[size - 1] = '\n';
    filled_ += size;
    atLineStart_ = true;
}

void StandardOutput::appendLongLine(std::string_view text, std::string_view value) {
    flush();
    if (text.size() + value.size() < buffer_.size()) {
        appendLine(text, value);
        return;
    }
    append(text);
    append(value);
    append("\n");
}

[[gnu::always_inline]] inline void StandardOutput::appendUtf8Line(std::string_view text, std::string_view value) {
    // A value is taken for one of the program's own texts only where it stands in a text table
    // (as the second part of her greeting), never by its bytes, which may come from the song.
    const std::string_view* ownValue = isAscii(value) ? nullptr : ownTextAt(value);
    if (ownValue != nullptr || isAscii(value)) {
        // An ASCII text is its own UTF-8 form: its copy is looked for by its bytes only when it is
        // none.
        const std::string_view* own = ownTextAt(text);
        if (own != nullptr || isAscii(text) || (own = ownTextByBytes(text)) != nullptr) {
            appendLine(own != nullptr ? *own : text, ownValue != nullptr ? *ownValue : value);
            return;
        }
    }
    printEncodedLine(text, value);
}

void StandardOutput::printEncodedLine(std::string_view text, std::string_view value) {
    const auto out = [this](std::string_view piece) { append(piece); };
    encodeTo(out, text);
    encodeTo(out, value, true);
    append("\n");
    printed();
}

void StandardOutput::printLine(std::string_view bytes) { (this->*writeLine_)(bytes, {}); }

void StandardOutput::printLine(std::string_view text, std::string_view value) { (this->*writeLine_)(text, value); }

template <class TextOf>
bool StandardOutput::appendLines(std::span<const Line> lines, TextOf textOf, std::vector<std::uint32_t>& valueAt) {
    // The buffer's place held here while the lines go in, not read back after every byte stored.
    char* const start = buffer_.data();
    char* const end = start + buffer_.size();
    char* const first = start + filled_;
    char* at = first;
    bool straight = true;
    valueAt.clear();
    for (const Line& line : lines) {
        const std::string_view* text = textOf(line);
        const std::size_t size = text == nullptr ? 0 : text->size() + line.value.size() + 1;
        if (text == nullptr || size > static_cast<std::size_t>(end - at)) {
            filled_ = static_cast<std::size_t>(at - start);
            (this->*writeLine_)(line.text, line.value);
            at = start + filled_;
            straight = false;
            continue;
        }
        copyFew(at, text->data(), text->size());
        copyFew(at + text->size(), line.value.data(), line.value.size());
        valueAt.push_back(static_cast<std::uint32_t>(at + text->size() - first));
        at[size - 1] = '\n';
        at += size;
        atLineStart_ = true;
    }
    filled_ = static_cast<std::size_t>(at - start);
    return straight;
}

bool StandardOutput::printLines(std::span<const Line> lines, std::vector<std::uint32_t>& valueAt) {
    if (writeLine_ == &StandardOutput::appendLine)
        return appendLines(lines, [](const Line& line) { return &line.text; }, valueAt);
    if (writeLine_ == &StandardOutput::appendUtf8Line) {
        // The lines that need the converter go the long way.
        return appendLines(
            lines,
            [this](const Line& line) -> const std::string_view* {
                if (!isAscii(line.value)) return nullptr;
                if (const std::string_view* own = ownTextAt(line.text)) return own;
                return isAscii(line.text) ? &line.text : nullptr;
            },
            valueAt);
    }
    for (const Line& line : lines) (this->*writeLine_)(line.text, line.value);
    return false;
}

bool StandardOutput::copyFormed(const LogForm& form, std::span<const std::string_view> values) {
    if (!formed_.fits(form, values) || formed_.size() > buffer_.size() - filled_) return false;
    // A value that needs the converter would take more bytes, or other ones.
    if (utf8_)
        for (std::string_view value : values)
            if (!isAscii(value)) return false;
    formed_.copyTo(buffer_.data() + filled_, values);
    filled_ += formed_.size();
    atLineStart_ = true;
    return true;
}

void StandardOutput::printForm(const LogForm& form, std::span<const std::string_view> values) {
    if (copyFormed(form, values)) return;
    std::vector<Line> lines;
    forEachLine(form, values, [&lines](std::string_view text, std::string_view value) { lines.push_back({text, value}); });
    const std::size_t first = filled_;
    std::vector<std::uint32_t> valueAt;
    if (!printLines(lines, valueAt)) return;
    // Kept for the next time, with the places of the values the form takes: each value once.
    formed_.keep(form, std::string_view(buffer_.data() + first, filled_ - first), valueAt, values);
}

int StandardOutput::finish() {
    if (terminal_ && !atLineStart_) append("\n");
    flush();
    if (std::fflush(stream_) != 0 && error_ == 0) error_ = errno;
    if (std::ferror(stream_) != 0 && error_ == 0) error_ = EIO;
    return error_;
}

std::string lostOutputLine(int errnoValue, int status, SongOutcome song) {
    std::string line = "noza: standard output could not be written (" + std::string(std::strerror(errnoValue)) + ")";
    const std::string ended = "the run ended with error " + std::to_string(status);
    switch (song) {
        case SongOutcome::noSong:
            if (status != 0) line += "; " + ended;
            break;
        case SongOutcome::unchanged:
            line += "; " + ended + " and the song was not changed";
            break;
        case SongOutcome::converted:
            line += "; the song was converted all the same";
            break;
        case SongOutcome::convertedAsWorkFile:
            line += status != 0 ? "; " + ended + ", " : "; ";
            line += "the converted song is NOZA.RCP and the song was not changed";
            break;
    }
    return line;
}

int runAndEnd(Host& host, StandardOutput& console, const std::string& tail, const std::string& ignoredNamesNote,
              ErrorCode (*codeForErrno)(int)) {
    int status = 0;
    bool rawError = false;  // under /E the error reaches the host's own handling
    RunOutcome outcome;
    try {
        status = runNoza(host, tail, &outcome);
    } catch (const NozaError& e) {
        host.display.leave();
        outcome.code = e.code();
        outcome.subject = e.subject();
        status = exitStatusFor(e.code());
        rawError = true;
    }
    const int outputError = console.finish();
    // Only once a song was converted: a run that converted nothing has its own message.
    if (!ignoredNamesNote.empty() && (outcome.song == SongOutcome::converted || outcome.song == SongOutcome::convertedAsWorkFile))
        std::fprintf(stderr, "%s\n", ignoredNamesNote.c_str());
    // What the user's system calls the file a failure concerned.
    const auto realName = [&](const std::string& subject) {
        return host.files.hostNameOf(subject).value_or(console.encode(subject));
    };
    // A set-up file a converted song names that it was converted without is never left out
    // silently.
    for (const LeftOutFile& file : outcome.leftOut)
        std::fprintf(stderr, "%s\n", plainLeftOutLine(file.reason, realName(file.name)).c_str());
    // Under /E, and whenever a failure's messages went to a file or a pipe, one plain line says
    // what failed, so that `noza SONG >NOZA.TXT` never fails silently; after a folder of songs,
    // one for each song that was not converted.
    if (rawError || outcome.code == errorCode::screensUnavailable || (status != 0 && !console.isTerminal() && outputError == 0)) {
        if (outcome.unconverted.empty()) {
            std::fprintf(stderr, "%s\n",
                         plainErrorLine(outcome.code != 0 ? outcome.code : static_cast<ErrorCode>(status),
                                        realName(outcome.subject))
                             .c_str());
        }
        for (const auto& [subject, code] : outcome.unconverted)
            std::fprintf(stderr, "%s\n", plainErrorLine(code, realName(subject)).c_str());
    }
    // A log or a message that is lost must not look like success.
    if (outputError != 0) {
        std::fprintf(stderr, "%s\n", lostOutputLine(outputError, status, outcome.song).c_str());
        if (status == 0) status = codeForErrno(outputError);
    }
    return status;
}

}  // namespace noza::platform
