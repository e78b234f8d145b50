#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "platform/cp932.h"

namespace noza::platform {

namespace {

const iconv_t noConverter = reinterpret_cast<iconv_t>(-1);

// Converts with iconv, appending to `out`; each byte that starts no convertible character is
// replaced and skipped.
void convertInto(iconv_t cd, std::string& out, std::string_view bytes, std::string_view replacement) {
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
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

std::string convert(const char* to, const char* from, std::string_view bytes, std::string_view replacement) {
    // ASCII is the same in both: no converter is opened for it.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(bytes);
    iconv_t cd = iconv_open(to, from);
    if (cd == noConverter) return std::string(bytes);
    std::string out;
    convertInto(cd, out, bytes, replacement);
    iconv_close(cd);
    return out;
}

}  // namespace

bool localeIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

std::string cp932ToUtf8(std::string_view bytes) { return convert("UTF-8", "CP932", bytes, "\xEF\xBF\xBD"); }

std::string utf8ToCp932(std::string_view text) { return convert("CP932", "UTF-8", text, "?"); }

struct Cp932ToUtf8::State {
    iconv_t cd = iconv_open("UTF-8", "CP932");
};

Cp932ToUtf8::Cp932ToUtf8() : state_(std::make_unique<State>()) {}

Cp932ToUtf8::~Cp932ToUtf8() {
    if (state_->cd != noConverter) iconv_close(state_->cd);
}

void Cp932ToUtf8::append(std::string& out, std::string_view bytes) {
    if (state_->cd == noConverter) {
        out.append(bytes);
        return;
    }
    convertInto(state_->cd, out, bytes, "\xEF\xBF\xBD");
}

}  // namespace noza::platform
