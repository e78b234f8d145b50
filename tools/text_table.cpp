// Build tool: turns a readable UTF-8 text table into a C++ header of Shift-JIS (CP932) byte
// strings, so the program carries its texts exactly as the MS-DOS program printed them and
// never converts its own texts at run time.
//
// Table format, one entry a line (blank lines and lines starting with '#' are skipped):
//   name<TAB>text        a single text
//   name[]<TAB>text      the next element of a list of texts
//   name[N]<TAB>text     the next element of a list of numbered texts (N decimal)
// The text runs to the end of the line; leading and trailing blanks are part of it.
// "{{other}}" inside a text is replaced by the single text named "other", which must stand
// earlier in the table or be given on the command line as --define other=value.
//
// The texts' bytes stand one after another in one array, `<prefix>TextBytes`, and each text is
// a view into it. Besides the texts, the header holds `<prefix>TextCopies`: every text's view
// with its UTF-8 form, converted back from those bytes as a UTF-8 console shows them, so that a
// console in a UTF-8 locale need not convert the program's own texts while it runs, and can
// tell them by where they stand.
//
// Usage: text_table INPUT OUTPUT --prefix NAME [--define name=value]...
//
// With --glyphs it writes instead the table of what a terminal shows for each Shift-JIS
// character of the screens: the one Unicode character it becomes and how many columns a
// terminal gives that character. The builds for other systems take the table made here, so
// every build sends a terminal the same characters whatever its own C library thinks of them.
//
// Usage: text_table --glyphs OUTPUT
//
// With --font it writes a C++ source of the bitmap font of the screen pictures: for every
// Shift-JIS character (single bytes 00h to FFh, a first byte with any second byte) that code
// page 932 decodes as one Unicode character and the GNU Unifont .hex file draws, its 16 rows of
// 8 or 16 pixels, in the form screen/glyph_table.h describes. The program then carries the font
// and never reads a font file or converts a character while it draws.
//
// Usage: text_table --font UNIFONT_HEX OUTPUT
#include <iconv.h>
#include <locale.h>
#include <wchar.h>
#ifdef __APPLE__
#include <xlocale.h>  // locale_t, newlocale and uselocale live here on macOS
#endif

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/shift_jis.h"
#include "platform/cp932.h"

namespace {

struct Entry {
    enum class Kind { single, list, numbered } kind;
    std::string name;
    std::vector<std::pair<long, std::string>> texts;  // number unused unless numbered
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "text_table: " << message << '\n';
    std::exit(1);
}

std::string convert(const char* to, const char* from, const std::string& text, const std::string& where) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) fail(std::string("iconv cannot convert ") + from + " to " + to);
    std::string out(text.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1))
        fail(where + ": text has a character that " + to + " cannot hold");
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string toCp932(const std::string& utf8, const std::string& where) { return convert("CP932", "UTF-8", utf8, where); }

std::string expand(const std::string& text, const std::map<std::string, std::string>& singles,
                   const std::string& where) {
    std::string result;
    size_t pos = 0;
    while (true) {
        size_t open = text.find("{{", pos);
        if (open == std::string::npos) break;
        size_t close = text.find("}}", open);
        if (close == std::string::npos) fail(where + ": unclosed {{");
        std::string key = text.substr(open + 2, close - open - 2);
        auto it = singles.find(key);
        if (it == singles.end()) fail(where + ": unknown text {{" + key + "}}");
        result += text.substr(pos, open - pos) + it->second;
        pos = close + 2;
    }
    return result + text.substr(pos);
}

std::string cLiteral(const std::string& bytes) {
    std::ostringstream s;
    s << '"';
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            s << c;
        } else {
            // Octal escapes end after three digits, so a following digit cannot join them.
            s << '\\' << char('0' + (c >> 6)) << char('0' + ((c >> 3) & 7)) << char('0' + (c & 7));
        }
    }
    s << '"';
    return s.str();
}

// Writes `result` to `path` unless the file holds it already, so that an unchanged table does
// not rebuild its users.
int writeIfChanged(const char* path, const std::string& result) {
    {
        std::ifstream old(path, std::ios::binary);
        std::stringstream oldText;
        oldText << old.rdbuf();
        if (old && oldText.str() == result) return 0;
    }
    std::ofstream o(path, std::ios::binary);
    o << result;
    return o ? 0 : 1;
}

std::vector<char32_t> decodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < length && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// One entry: the character the bytes become and its columns by the C library's table for
// UTF-8; 0 and -1 when they become no single printable character.
std::string glyphEntry(const std::string& bytes, locale_t utf8) {
    const std::vector<char32_t> characters = decodeUtf8(noza::platform::cp932ToUtf8(bytes));
    if (characters.size() != 1 || isControl(characters[0])) return "{0, -1}";
    const locale_t previous = uselocale(utf8);
    const int columns = wcwidth(static_cast<wchar_t>(characters[0]));
    uselocale(previous);
    return "{0x" + [](char32_t c) {
        std::ostringstream h;
        h << std::hex << static_cast<unsigned long>(c);
        return h.str();
    }(characters[0]) + ", " + std::to_string(columns) + "}";
}

int writeGlyphs(const char* path) {
    locale_t utf8 = static_cast<locale_t>(nullptr);
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
        if ((utf8 = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) != static_cast<locale_t>(nullptr))
            break;
    if (utf8 == static_cast<locale_t>(nullptr)) fail("no UTF-8 locale to measure the characters in");
    std::ostringstream out;
    out << "// Generated by text_table --glyphs; the characters of code page 932 as a terminal shows them.\n"
        << "#pragma once\n#include <array>\n\nnamespace noza::glyphs {\n\n"
        << "struct Glyph {\n    char32_t code;  // 0: the bytes become no single printable character\n"
        << "    signed char columns;  // -1: a terminal cannot show it\n};\n\n"
        << "inline constexpr int leadCount = 60, trailCount = 188;\n"
        << "// Lead bytes 81h to 9Fh and E0h to FCh; trail bytes 40h to FCh without 7Fh.\n"
        << "constexpr int doubleIndex(unsigned lead, unsigned trail) {\n"
        << "    return static_cast<int>((lead < 0xA0 ? lead - 0x81 : lead - 0xE0 + 31) * trailCount +\n"
        << "                            (trail < 0x80 ? trail - 0x40 : trail - 0x41));\n}\n\n"
        << "inline constexpr std::array<Glyph, 256> singleBytes{{\n";
    for (int b = 0; b < 256; ++b)
        out << "    " << glyphEntry(std::string(1, static_cast<char>(b)), utf8) << ",\n";
    out << "}};\n\ninline constexpr std::array<Glyph, leadCount * trailCount> doubleBytes{{\n";
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!noza::isShiftJisLeadByte(static_cast<std::uint8_t>(lead))) continue;
        out << "    // " << std::hex << lead << std::dec << "h\n";
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            out << "    " << glyphEntry(std::string{static_cast<char>(lead), static_cast<char>(trail)}, utf8) << ",\n";
        }
    }
    out << "}};\n\n}  // namespace noza::glyphs\n";
    freelocale(utf8);
    return writeIfChanged(path, out.str());
}

// The .hex form of Unifont: one glyph a line, "CODEPOINT:DIGITS", the hex digits of 16 rows
// of 8 or 16 pixels; a later line for the same character replaces an earlier one.
std::map<char32_t, std::string> readHexFont(const char* path) {
    std::ifstream in(path);
    if (!in) fail(std::string("cannot read ") + path);
    std::map<char32_t, std::string> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string digits = line.substr(colon + 1);
        if (digits.size() != 32 && digits.size() != 64) continue;
        glyphs[static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16))] = digits;
    }
    return glyphs;
}

// The one Unicode character that code page 932 makes of `bytes`; nothing when they are no
// character or more than one.
std::optional<char32_t> codePointOf(iconv_t cd, const std::string& bytes) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    unsigned char out[8] = {};
    char* in = const_cast<char*>(bytes.data());
    char* o = reinterpret_cast<char*>(out);
    std::size_t inLeft = bytes.size(), outLeft = sizeof out;
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1) || sizeof out - outLeft != 4)
        return std::nullopt;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24);
}

void writeNumbers(std::ostringstream& out, const std::vector<unsigned>& numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i)
        out << (i % 24 == 0 ? "\n    " : " ") << numbers[i] << ',';
    out << "\n";
}

int writeFont(const char* hexPath, const char* path) {
    const std::map<char32_t, std::string> font = readHexFont(hexPath);
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) fail("iconv cannot convert CP932 to UTF-32LE");
    std::vector<unsigned> codes, starts{0}, rows;
    const auto add = [&](unsigned code, const std::string& bytes) {
        const std::optional<char32_t> c = codePointOf(cd, bytes);
        if (!c) return;
        const auto glyph = font.find(*c);
        if (glyph == font.end()) return;
        const std::string& digits = glyph->second;
        for (std::size_t d = 0; d < digits.size(); d += 2)
            rows.push_back(static_cast<unsigned>(std::stoul(digits.substr(d, 2), nullptr, 16)));
        codes.push_back(code);
        starts.push_back(static_cast<unsigned>(rows.size() / 16));
    };
    for (unsigned b = 0; b < 0x100; ++b) add(b, std::string(1, static_cast<char>(b)));
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!noza::isShiftJisLeadByte(static_cast<std::uint8_t>(lead))) continue;
        for (unsigned trail = 0; trail < 0x100; ++trail)
            add(lead << 8 | trail, std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
    iconv_close(cd);
    if (starts.back() > 0xFFFF) fail("the font has more glyphs than its table can count");
    std::ostringstream out;
    out << "// Generated by text_table --font from " << hexPath << "; " << codes.size()
        << " characters of code page 932.\n"
        << "#include <cstdint>\n\n#include \"screen/glyph_table.h\"\n\nnamespace noza {\n\nnamespace {\n\n"
        << "constexpr std::uint16_t codes[] = {";
    writeNumbers(out, codes);
    out << "};\n\nconstexpr std::uint16_t starts[] = {";
    writeNumbers(out, starts);
    out << "};\n\nconstexpr std::uint8_t rows[] = {";
    writeNumbers(out, rows);
    out << "};\n\n}  // namespace\n\nconst GlyphTable builtInGlyphs{codes, starts, rows};\n\n}  // namespace noza\n";
    return writeIfChanged(path, out.str());
}

// The English table has every entry of the Japanese one, of the same form, with as many texts
// (a numbered entry the same numbers), in plain ASCII, and nothing else.
void sameKeys(const std::vector<Entry>& japanese, const std::vector<Entry>& english, const std::string& path) {
    std::map<std::string, const Entry*> byName;
    for (const Entry& e : english) byName[e.name] = &e;
    for (const Entry& j : japanese) {
        const auto found = byName.find(j.name);
        if (found == byName.end()) fail(path + ": no English text for " + j.name);
        const Entry& e = *found->second;
        if (e.kind != j.kind || e.texts.size() != j.texts.size())
            fail(path + ": " + j.name + " has another form or number of texts than in Japanese");
        for (std::size_t t = 0; t < j.texts.size(); ++t) {
            if (e.texts[t].first != j.texts[t].first) fail(path + ": " + j.name + " has other numbers than in Japanese");
            for (char c : e.texts[t].second)
                if (static_cast<unsigned char>(c) >= 0x80 || (c < 0x20 && c != '\t'))
                    fail(path + ": " + j.name + " is not plain ASCII");
        }
        byName.erase(found);
    }
    if (!byName.empty()) fail(path + ": " + byName.begin()->first + " is not a text of the Japanese table");
}

// The entries of a table file, in its order; `singles` holds the defines and takes the table's
// single texts for the expansion of later ones.
std::vector<Entry> readTable(const std::string& path, std::map<std::string, std::string> singles) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::vector<Entry> entries;
    std::map<std::string, size_t> index;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::string where = path + ":" + std::to_string(lineNumber);
        if (!line.empty() && line.back() == '\r') fail(where + ": CR in table (keep LF line ends)");
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) fail(where + ": no TAB between name and text");
        std::string key = line.substr(0, tab);
        std::string text = expand(line.substr(tab + 1), singles, where);
        Entry::Kind kind = Entry::Kind::single;
        long number = 0;
        size_t bracket = key.find('[');
        if (bracket != std::string::npos) {
            if (key.back() != ']') fail(where + ": bad name " + key);
            std::string inside = key.substr(bracket + 1, key.size() - bracket - 2);
            key = key.substr(0, bracket);
            if (inside.empty()) {
                kind = Entry::Kind::list;
            } else {
                kind = Entry::Kind::numbered;
                number = std::stol(inside);
            }
        }
        auto it = index.find(key);
        if (it == index.end()) {
            index[key] = entries.size();
            entries.push_back({kind, key, {}});
        } else if (entries[it->second].kind != kind || kind == Entry::Kind::single) {
            fail(where + ": " + key + " given twice or with two forms");
        }
        Entry& e = entries[index[key]];
        e.texts.emplace_back(number, text);
        if (kind == Entry::Kind::single) singles[key] = text;
    }
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--glyphs") return writeGlyphs(argv[2]);
    if (argc == 4 && std::string(argv[1]) == "--font") return writeFont(argv[2], argv[3]);
    if (argc < 3) fail("usage: text_table INPUT OUTPUT --prefix NAME [--define name=value]...");
    std::map<std::string, std::string> singles;  // UTF-8, for {{}} expansion
    std::string prefix = "table";
    std::string englishPath;
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--prefix" && i + 1 < argc) {
            prefix = argv[++i];
            continue;
        }
        if (arg == "--english" && i + 1 < argc) {
            englishPath = argv[++i];
            continue;
        }
        if (arg == "--define" && i + 1 < argc) arg = argv[++i];
        else if (arg.rfind("--define=", 0) == 0) arg = arg.substr(9);
        else fail("unknown argument " + arg);
        size_t eq = arg.find('=');
        if (eq == std::string::npos) fail("--define needs name=value");
        singles[arg.substr(0, eq)] = arg.substr(eq + 1);
    }

    std::vector<Entry> entries = readTable(argv[1], singles);
    std::vector<Entry> english;
    if (!englishPath.empty()) {
        english = readTable(englishPath, singles);
        sameKeys(entries, english, englishPath);
    }

    // Every text's bytes, one after another in one array: the texts are views into it, so that
    // a text of the table is known by where it stands as well as by its bytes.
    const std::string bytesName = prefix + "TextBytes";
    std::string stretch;
    std::ostringstream pieces;  // the array's literal, a text a line
    std::map<std::pair<std::size_t, std::size_t>, std::string> placed;  // (entry, text) -> its view
    for (std::size_t e = 0; e < entries.size(); ++e)
        for (std::size_t t = 0; t < entries[e].texts.size(); ++t) {
            const std::string b = toCp932(entries[e].texts[t].second, entries[e].name);
            placed[{e, t}] = "std::string_view{" + bytesName + " + " + std::to_string(stretch.size()) + ", " +
                             std::to_string(b.size()) + "}";
            stretch += b;
            pieces << "\n    " << cLiteral(b);
        }

    // The English texts, when there are any, the same way in an array of their own.
    const std::string englishName = prefix + "EnglishBytes";
    std::string englishStretch;
    std::ostringstream englishPieces;
    std::map<std::pair<std::size_t, std::size_t>, std::string> englishPlaced;
    for (std::size_t e = 0; e < english.size(); ++e)
        for (std::size_t t = 0; t < english[e].texts.size(); ++t) {
            const std::string& b = english[e].texts[t].second;
            englishPlaced[{e, t}] = "std::string_view{" + englishName + " + " + std::to_string(englishStretch.size()) +
                                    ", " + std::to_string(b.size()) + "}";
            englishStretch += b;
            englishPieces << "\n    " << cLiteral(b);
        }
    std::map<std::string, std::size_t> englishIndex;
    for (std::size_t e = 0; e < english.size(); ++e) englishIndex[english[e].name] = e;

    // The texts in use are variables: the Japanese ones until the run chooses English.
    std::ostringstream out;
    out << "// Generated from " << argv[1] << (englishPath.empty() ? "" : " and " + englishPath)
        << " by text_table; edit the tables, not this file.\n"
        << "#pragma once\n#include <array>\n#include <string_view>\n\n"
        << "#include \"base/numbered_text.h\"\n\nnamespace noza::text {\n\n"
        << "// Every text of the table, one after another; the texts below are views into it.\n"
        << "inline constexpr char " << bytesName << "[] =" << (stretch.empty() ? " \"\"" : pieces.str()) << ";\n\n";
    if (!englishPath.empty())
        out << "inline constexpr char " << englishName << "[] ="
            << (englishStretch.empty() ? " \"\"" : englishPieces.str()) << ";\n\n";
    std::ostringstream japaneseUse, englishUse;  // the bodies of the function that chooses
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const Entry& entry = entries[e];
        const std::size_t en = englishPath.empty() ? 0 : englishIndex.at(entry.name);
        const auto assign = [&](std::size_t t, const std::string& target) {
            japaneseUse << "        " << target << " = " << placed[{e, t}] << ";\n";
            if (!englishPath.empty()) englishUse << "        " << target << " = " << englishPlaced[{en, t}] << ";\n";
        };
        switch (entry.kind) {
            case Entry::Kind::single:
                out << "inline std::string_view " << entry.name << " = " << placed[{e, 0}] << ";\n";
                assign(0, entry.name);
                break;
            case Entry::Kind::list:
                out << "inline std::array<std::string_view, " << entry.texts.size() << "> " << entry.name << "{{\n";
                for (std::size_t t = 0; t < entry.texts.size(); ++t) {
                    out << "    " << placed[{e, t}] << ",\n";
                    assign(t, entry.name + "[" + std::to_string(t) + "]");
                }
                out << "}};\n";
                break;
            case Entry::Kind::numbered:
                out << "inline std::array<NumberedText, " << entry.texts.size() << "> " << entry.name << "{{\n";
                for (std::size_t t = 0; t < entry.texts.size(); ++t) {
                    out << "    {" << entry.texts[t].first << ", " << placed[{e, t}] << "},\n";
                    assign(t, entry.name + "[" + std::to_string(t) + "].text");
                }
                out << "}};\n";
                break;
        }
    }
    if (!englishPath.empty()) {
        std::size_t pairs = 0;
        std::ostringstream pairRows;
        for (std::size_t e = 0; e < entries.size(); ++e)
            for (std::size_t t = 0; t < entries[e].texts.size(); ++t, ++pairs)
                pairRows << "    {\"" << entries[e].name << "\", " << placed[{e, t}] << ", "
                         << englishPlaced[{englishIndex.at(entries[e].name), t}] << "},\n";
        out << "\n// Every text in both languages, for the checks that they fit the same places.\n"
            << "inline constexpr std::array<TextPair, " << pairs << "> " << prefix << "TextPairs{{\n"
            << pairRows.str() << "}};\n";
    }
    out << "\n// The texts of one language or the other for every text above.\n"
        << "inline void use" << char(std::toupper(static_cast<unsigned char>(prefix[0]))) << prefix.substr(1)
        << "Texts(bool english) {\n    if (english) {\n"
        << englishUse.str() << "    } else {\n" << japaneseUse.str() << "    }\n}\n";
    std::size_t copies = 0;
    std::ostringstream copyRows;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        for (std::size_t t = 0; t < entries[e].texts.size(); ++t) {
            const std::string sjis = toCp932(entries[e].texts[t].second, entries[e].name);
            const std::string shown = convert("UTF-8", "CP932", sjis, entries[e].name);
            copyRows << "    {" << placed[{e, t}] << ", std::string_view{" << cLiteral(shown) << ", " << shown.size()
                     << "}},\n";
            ++copies;
        }
    }
    out << "\ninline constexpr std::array<TextCopy, " << copies << "> " << prefix << "TextCopies{{\n"
        << copyRows.str() << "}};\n";
    out << "\n}  // namespace noza::text\n";

    return writeIfChanged(argv[2], out.str());
}
