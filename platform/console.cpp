#include "platform/console.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

namespace noza::platform {

bool localeIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

namespace {

// Converts with iconv; each byte that starts no convertible character is replaced and skipped.
std::string convert(const char* to, const char* from, std::string_view bytes, std::string_view replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: a byte that starts no character here, or half of one at the end.
            out += replacement;
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string cp932ToUtf8(std::string_view bytes) { return convert("UTF-8", "CP932", bytes, "\xEF\xBF\xBD"); }

std::string utf8ToCp932(std::string_view text) { return convert("CP932", "UTF-8", text, "?"); }

std::string StandardOutput::encode(std::string_view bytes) const {
    std::string out;
    std::string run;  // bytes waiting for transcoding
    auto flush = [&] {
        out += utf8_ ? cp932ToUtf8(run) : run;
        run.clear();
    };
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        // A control byte is never part of a two-byte character, so it can be taken out here.
        if (terminal_ && (b < 0x20 || b == 0x7F)) {
            flush();
            if (utf8_) {
                // The Control Pictures block: U+2400 + byte, U+2421 for DEL.
                unsigned code = b == 0x7F ? 0x2421 : 0x2400 + b;
                out += static_cast<char>(0xE0 | (code >> 12));
                out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += '?';
            }
            continue;
        }
        run += c;
    }
    flush();
    return out;
}

void StandardOutput::put(std::string_view bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size() && error_ == 0) error_ = errno;
    atLineStart_ = bytes.back() == '\n';
}

void StandardOutput::print(std::string_view bytes) { put(encode(bytes)); }

void StandardOutput::printLine(std::string_view bytes) {
    print(bytes);
    put("\n");
}

int StandardOutput::finish() {
    if (terminal_ && !atLineStart_) put("\n");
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

}  // namespace noza::platform
