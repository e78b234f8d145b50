// The web page's way into the program: one call runs NOZA in log mode on files held in memory,
// exactly as the terminal program runs it on files on a disk, and hands back the exit status,
// the log (Shift-JIS bytes, as the program prints them) and the files the run left behind.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>

#include "base/memory_files.h"
#include "frame/memory_host.h"
#include "frame/run_sequence.h"
#include "frame/texts.h"
#include "screen/screen_model.h"
#include "screen/texts.h"

namespace {

using emscripten::val;

val bytes(std::string_view data) {
    return val(emscripten::typed_memory_view(data.size(), reinterpret_cast<const std::uint8_t*>(data.data())))
        .call<val>("slice");
}

// Runs the program on `tail` (the song's name and the switches, /M among them) with the song
// and, when `cm6Name` is not empty, the CM6 file under their DOS names. Returns
// { status, log, files: { NAME: Uint8Array } } with every file of the run's end.
val convert(std::string songName, std::string song, std::string cm6Name, std::string cm6, std::string tail,
            int hour) {
    noza::MemoryFileServices files;
    files.files[songName] = song;
    if (!cm6Name.empty()) files.files[cm6Name] = cm6;
    noza::CapturedConsole console;
    noza::FixedClock clock(hour);
    noza::NoKeyboard keys;
    noza::ScreenModel screen(keys);
    noza::Host host{console, clock, screen, files};
    int status = 0;
    try {
        status = noza::runNoza(host, tail);
    } catch (const noza::NozaError& e) {
        status = e.code();  // /E: the raw code
    }
    val result = val::object();
    result.set("status", status);
    result.set("log", bytes(console.output));
    val out = val::object();
    for (const auto& [name, contents] : files.files) out.set(name, bytes(contents));
    result.set("files", out);
    return result;
}

// The program's own texts that the page shows, in their Shift-JIS bytes.
val texts() {
    val t = val::object();
    t.set("titleLine", bytes(noza::text::titleLine));
    t.set("versionLine", bytes(noza::text::versionLine));
    auto list = [](const auto& table) {
        val a = val::array();
        for (std::string_view s : table) a.call<void>("push", bytes(s));
        return a;
    };
    t.set("optionTitles", list(noza::text::optionTitles));
    t.set("optionFirstAnswers", list(noza::text::optionFirstAnswers));
    t.set("optionSecondAnswers", list(noza::text::optionSecondAnswers));
    t.set("optionFirstHelpLines", list(noza::text::optionFirstHelpLines));
    t.set("optionWelcomeLine", bytes(noza::text::optionWelcomeLine));
    val messages = val::object();
    for (const noza::NumberedText& m : noza::text::errorMessages) messages.set(m.number, bytes(m.text));
    t.set("messages", messages);
    return t;
}

}  // namespace

EMSCRIPTEN_BINDINGS(noza) {
    emscripten::function("convert", &convert);
    emscripten::function("texts", &texts);
}
