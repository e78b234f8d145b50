// The whole program on files in memory. The input is split into a flags byte (which switches
// the run gets), a byte n and n % 32 bytes more of command tail (n / 32 chooses the song's name:
// SONG.RCP named alone, or one of the names a disk may hold that DOS never did, converted by a
// folder run that matches it), two bytes of song length, the song,
// and bytes laid over a complete CM6 image after its signature (so that most inputs convert
// a full CM6 file). Every run must end with a conversion or an error code; a run that fails
// must leave the song as it was and nothing of its own behind, a help page must write nothing,
// and one that converts must leave the song under its old name and a converted song that
// begins as the song begins (its CM6 name blanked), walks by its own sizes (of either format)
// and is refused by a second run.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/found_files.h"
#include "base/memory_files.h"
#include "base/shift_jis.h"
#include "frame/memory_host.h"
#include "frame/run_sequence.h"
#include "tools/song_builder.h"

namespace {

using namespace noza;

void check(bool holds) {
    if (!holds) std::abort();
}

// Where a song of either format keeps its CM6 name.
struct NameField {
    std::size_t offset, width;
};
NameField cm6NameField(const std::string& song) {
    if (song.starts_with(build::g36::signature)) return {build::g36::cm6NameOffset, build::g36::fileNameWidth};
    return {454, 12};
}

// The CM6 name stored in the song, as the input checks read it.
std::string storedName(const std::string& song) {
    const NameField field = cm6NameField(song);
    std::string name;
    for (std::size_t i = field.offset; i < field.offset + field.width && i < song.size(); ++i)
        if (song[i] != ' ' && song[i] != '\0') name += song[i];
    return name;
}

const std::string baseCm6 = build::buildCm6Image(1);

// The song's name, and the tail's first word that converts it: itself, or a wildcard that
// matches it and nothing else of the run's files.
struct SongName {
    const char* name;
    const char* word;
};
constexpr SongName songNames[] = {
    {"SONG.RCP", "SONG.RCP"},       {"..\\X.RCP", "*.RCP"},    {"\\ABS\\X.RCP", "*.RCP"}, {"A -C.RCP", "*.RCP"},
    {"A X.CM6 .RCP", "*.RCP"},      {"-LEAD.RCP", "*.RCP"},     {"X", "?"},                 {"my song.rcp", "*.RCP"},
};

// The name with another extension, as the run forms the song's old name and, with /O, its CM6
// file's name.
std::string withExtension(const std::string& name, const char* extension) {
    return name.substr(0, std::min(name.rfind('.'), name.size())) + extension;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto take = [&](std::size_t n) {
        const std::string_view piece = in.substr(0, std::min(n, in.size()));
        in.remove_prefix(piece.size());
        return std::string(piece);
    };
    const std::string flags = take(1);
    const std::uint8_t f = flags.empty() ? 0 : static_cast<std::uint8_t>(flags[0]);
    const std::string n = take(1);
    const std::string extraTail = take(n.empty() ? 0 : static_cast<std::uint8_t>(n[0]) % 32);
    const std::string length = take(2);
    const std::size_t songSize =
        length.size() < 2 ? 0 : static_cast<std::uint8_t>(length[0]) + 256u * static_cast<std::uint8_t>(length[1]);
    const std::string song = take(songSize);
    // Laid over the areas behind the CM6 header, mostly 7-bit so that most inputs convert; a
    // byte of 80h or more now and then, which the input checks must refuse.
    std::string cm6 = baseCm6;
    constexpr std::size_t areas = 0x12;
    for (std::size_t i = 0; i < in.size() && areas + i < cm6.size(); ++i)
        cm6[areas + i] = static_cast<char>(i % 61 == 60 ? in[i] : in[i] & 0x7F);
    if (f & 0x80) cm6.resize(cm6.size() / 2);  // a CM6 file too short

    const SongName& chosen = songNames[n.empty() ? 0 : static_cast<std::uint8_t>(n[0]) / 32];
    const std::string songName = chosen.name;
    const std::string oldName = withExtension(songName, ".OLD");
    std::string tail = std::string(chosen.word) + " /M";
    const char* switches[] = {" /A", " /B", " /C", " /G", " /O", " /R", " /V"};
    for (int bit = 0; bit < 7; ++bit)
        if (f & (1 << bit)) tail += switches[bit];
    tail += extraTail;

    MemoryFileServices files;
    files.outputBuffer = 64 * 1024;
    files.files[songName] = song;
    const std::string cm6Name = (f & 0x10) ? withExtension(songName, ".CM6") : storedName(song);
    const std::string key = dosUpperCase(cm6Name);
    // A folder run would take a CM6 file its wildcard matches for a second song.
    const std::string form = dosUpperCase(dosLeafFormOf(cm6Name));
    const bool matched = songName != chosen.word && matchesDosForm(chosen.word, form);
    const bool cm6Placed = !cm6Name.empty() && !matched && key != dosUpperCase(songName) &&
                           key.rfind("NOZA.", 0) != 0 && key != dosUpperCase(oldName);
    if (cm6Placed) files.files[cm6Name] = cm6;

    CapturedConsole console;
    FixedClock clock(12);
    LogOnlyDisplay display;  // every tail holds /M
    Host host{console, clock, display, files};
    int status = 0;
    try {
        status = runNoza(host, tail);
    } catch (const NozaError& e) {
        status = e.code();  // /E in the extra tail
    }
    const auto has = [&](const std::string& name) { return files.files.count(name) != 0; };
    // Nothing the run was not given is ever made: only the song's own names and the run's files.
    for (const auto& [name, bytes] : files.files) {
        const std::string k = dosUpperCase(name);
        check(k == dosUpperCase(songName) || k == dosUpperCase(oldName) || k == key || k == "NOZA.RCP" || k == "NOZA.ADR");
    }
    if (status != 0) {
        check(has(songName) && files.files[songName] == song);
        check(!has(oldName) && !has("NOZA.RCP") && !has("NOZA.ADR"));
        return 0;
    }
    // A help page (/? /H /D in the extra tail): nothing converted, nothing written.
    if (!has(oldName) && !has("NOZA.RCP")) {
        check(files.files[songName] == song && !has("NOZA.ADR"));
        return 0;
    }
    // A converted song; with /R (which the extra tail may also give) it stays NOZA.RCP.
    const bool kept = has("NOZA.RCP");
    const std::string& converted = files.files[kept ? "NOZA.RCP" : songName];
    if (!kept) check(has(oldName) && files.files[oldName] == song);
    check(converted.size() >= song.size());
    const NameField name = cm6NameField(song);
    check(converted.compare(0, name.offset, song, 0, name.offset) == 0);
    check(converted.compare(name.offset, name.width, std::string(name.width, '\0')) == 0);
    // It walks by its own sizes, and a second run refuses it rather than stacking a second
    // set-up measure on the first.
    check(song.starts_with(build::g36::signature) ? build::walksByItsG36Sizes(converted)
                                                  : build::walksByItsSizes(converted));
    MemoryFileServices again;
    again.files["SONG.RCP"] = converted;
    again.files["SONG.CM6"] = baseCm6;
    CapturedConsole quiet;
    Host second{quiet, clock, display, again};
    check(runNoza(second, "SONG.RCP /M /O") == errorCode::songAlreadyConverted);
    return 0;
}
