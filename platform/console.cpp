#include "platform/console.h"

#include "frame/error_reporter.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "convert/texts.h"
#include "frame/texts.h"
#include "screen/texts.h"
#include "frame/run_sequence.h"

namespace noza::platform {

namespace {

constexpr std::size_t bufferSize = 64 * 1024;

bool isControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

}  // namespace

StandardOutput::StandardOutput(std::FILE* stream, bool utf8, bool terminal)
    : stream_(stream), utf8_(utf8), terminal_(terminal), buffer_(bufferSize) {
    if (!utf8_) return;
    converter_ = std::make_unique<Cp932ToUtf8>();
    for (const TextCopy& t : text::frameTextCopies) ownTexts_.emplace(t.shiftJis, t.utf8);
    for (const TextCopy& t : text::convertTextCopies) ownTexts_.emplace(t.shiftJis, t.utf8);
    for (const TextCopy& t : text::screenTextCopies) ownTexts_.emplace(t.shiftJis, t.utf8);
}

StandardOutput::~StandardOutput() = default;

template <class Out>
void StandardOutput::transcodeTo(Out&& out, std::string_view bytes) {
    if (!converter_) {
        out(bytes);
        return;
    }
    // ASCII is the same in both, and most values (numbers, names) are ASCII.
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        out(bytes);
        return;
    }
    converted_.clear();
    converter_->append(converted_, bytes);
    out(std::string_view(converted_));
}

std::optional<std::string_view> StandardOutput::ownText(std::string_view bytes) {
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(bytes.data());
    Recent& slot = recent_[(address * 0x9E3779B97F4A7C15u) >> 58];
    if (slot.at == bytes.data() && slot.shiftJis == bytes) return slot.utf8;
    const auto own = ownTexts_.find(bytes);
    if (own == ownTexts_.end()) return std::nullopt;
    // Held where the caller holds it: a text made while the program runs may later stand at
    // the same place with other bytes, which the comparison above tells apart.
    slot = Recent{bytes.data(), own->first, own->second};
    return own->second;
}

template <class Out>
void StandardOutput::encodeTo(Out&& out, std::string_view bytes, bool fromSong) {
    if (utf8_ && !fromSong) {
        // The program's own texts hold no control bytes and come converted already.
        if (const std::optional<std::string_view> own = ownText(bytes)) {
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

void StandardOutput::printLine(std::string_view bytes) {
    encodeTo([this](std::string_view piece) { append(piece); }, bytes);
    append("\n");
    printed();
}

void StandardOutput::printLine(std::string_view text, std::string_view value) {
    const auto out = [this](std::string_view piece) { append(piece); };
    encodeTo(out, text);
    encodeTo(out, value, true);
    append("\n");
    printed();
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

int runAndEnd(Host& host, StandardOutput& console, const std::string& tail, bool namesExpandedByTheShell,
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
    if (namesExpandedByTheShell)
        std::fprintf(stderr, "noza: only the first song was converted; the other names were ignored. To convert "
                             "every song of a folder, quote the wildcard: noza \"*.RCP\" /M\n");
    // Under /E, and after a log that went to a file or a pipe, one plain line says what failed,
    // so that `noza SONG /M >NOZA.TXT` never fails silently.
    if (rawError || outcome.code == errorCode::screensUnavailable ||
        (status != 0 && outcome.logMode && !console.isTerminal() && outputError == 0))
        std::fprintf(stderr, "%s\n",
                     plainErrorLine(outcome.code != 0 ? outcome.code : static_cast<ErrorCode>(status),
                                    console.encode(outcome.subject))
                         .c_str());
    // A log or a message that is lost must not look like success.
    if (outputError != 0) {
        std::fprintf(stderr, "%s\n", lostOutputLine(outputError, status, outcome.song).c_str());
        if (status == 0) status = codeForErrno(outputError);
    }
    return status;
}

}  // namespace noza::platform
