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
// Besides the texts, the header holds `<prefix>TextCopies`: every text's Shift-JIS bytes with
// their UTF-8 form, converted back from those bytes as a UTF-8 console shows them, so that a
// console in a UTF-8 locale need not convert the program's own texts while it runs.
//
// Usage: text_table INPUT OUTPUT --prefix NAME [--define name=value]...
#include <iconv.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) fail("usage: text_table INPUT OUTPUT --prefix NAME [--define name=value]...");
    std::map<std::string, std::string> singles;  // UTF-8, for {{}} expansion
    std::string prefix = "table";
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--prefix" && i + 1 < argc) {
            prefix = argv[++i];
            continue;
        }
        if (arg == "--define" && i + 1 < argc) arg = argv[++i];
        else if (arg.rfind("--define=", 0) == 0) arg = arg.substr(9);
        else fail("unknown argument " + arg);
        size_t eq = arg.find('=');
        if (eq == std::string::npos) fail("--define needs name=value");
        singles[arg.substr(0, eq)] = arg.substr(eq + 1);
    }

    std::ifstream in(argv[1], std::ios::binary);
    if (!in) fail(std::string("cannot read ") + argv[1]);
    std::vector<Entry> entries;
    std::map<std::string, size_t> index;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::string where = std::string(argv[1]) + ":" + std::to_string(lineNumber);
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

    std::ostringstream out;
    out << "// Generated from " << argv[1] << " by text_table; edit the table, not this file.\n"
        << "#pragma once\n#include <array>\n#include <string_view>\n\n"
        << "#include \"base/numbered_text.h\"\n\nnamespace noza::text {\n\n";
    for (const Entry& e : entries) {
        auto bytes = [&](const std::string& utf8) {
            std::string b = toCp932(utf8, e.name);
            return "std::string_view{" + cLiteral(b) + ", " + std::to_string(b.size()) + "}";
        };
        switch (e.kind) {
            case Entry::Kind::single:
                out << "inline constexpr std::string_view " << e.name << " = " << bytes(e.texts[0].second)
                    << ";\n";
                break;
            case Entry::Kind::list:
                out << "inline constexpr std::array<std::string_view, " << e.texts.size() << "> " << e.name
                    << "{{\n";
                for (auto& t : e.texts) out << "    " << bytes(t.second) << ",\n";
                out << "}};\n";
                break;
            case Entry::Kind::numbered:
                out << "inline constexpr std::array<NumberedText, " << e.texts.size() << "> " << e.name
                    << "{{\n";
                for (auto& t : e.texts) out << "    {" << t.first << ", " << bytes(t.second) << "},\n";
                out << "}};\n";
                break;
        }
    }
    std::size_t copies = 0;
    std::ostringstream copyRows;
    for (const Entry& e : entries) {
        for (auto& t : e.texts) {
            const std::string sjis = toCp932(t.second, e.name);
            const std::string shown = convert("UTF-8", "CP932", sjis, e.name);
            copyRows << "    {std::string_view{" << cLiteral(sjis) << ", " << sjis.size() << "}, std::string_view{"
                     << cLiteral(shown) << ", " << shown.size() << "}},\n";
            ++copies;
        }
    }
    out << "\ninline constexpr std::array<TextCopy, " << copies << "> " << prefix << "TextCopies{{\n"
        << copyRows.str() << "}};\n";
    out << "\n}  // namespace noza::text\n";

    // Write only when changed, so that an unchanged table does not rebuild its users.
    std::string result = out.str();
    {
        std::ifstream old(argv[2], std::ios::binary);
        std::stringstream oldText;
        oldText << old.rdbuf();
        if (old && oldText.str() == result) return 0;
    }
    std::ofstream o(argv[2], std::ios::binary);
    o << result;
    return o ? 0 : 1;
}
