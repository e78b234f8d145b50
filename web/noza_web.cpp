// The web page's way into the program: a run of NOZA on files held in memory, exactly as the
// terminal program runs it on files on a disk, in log mode or on her screens; the option screen
// fed with the page's keys and clicks; and the program's own texts.
#include <emscripten.h>
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory_files.h"
#include "frame/command_tail.h"
#include "frame/input_files.h"
#include "frame/memory_host.h"
#include "frame/run_sequence.h"
#include "convert/song_preview.h"
#include "frame/language.h"
#include "frame/texts.h"
#include "screen/option_screen.h"
#include "screen/screen_display.h"
#include "screen/screen_model.h"
#include "screen/screen_picture.h"
#include "screen/texts.h"

namespace {

using emscripten::val;

// The bytes of a Uint8Array (or any array of bytes) from the page, copied in at once.
std::string bytesFrom(const val& array) {
    std::string bytes(array["length"].as<std::size_t>(), '\0');
    val(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<std::uint8_t*>(bytes.data()))).call<void>("set", array);
    return bytes;
}

val bytes(std::string_view data) {
    return val(emscripten::typed_memory_view(data.size(), reinterpret_cast<const std::uint8_t*>(data.data())))
        .call<val>("slice");
}

val picture(const noza::ScreenModel& model) {
    const std::vector<std::uint8_t> pixels = noza::screenPixels(model);
    return val(emscripten::typed_memory_view(pixels.size(), pixels.data())).call<val>("slice");
}

// The screens of a run as the page shows them: the picture goes to the page as the run draws,
// at most every `frameInterval` milliseconds, and whenever the run waits for a key, which the
// page does not give: her last prompt is answered at once, once the page has its picture.
class PageScreen final : public noza::ScreenModel {
public:
    PageScreen(noza::Keyboard& keys, val onFrame) : ScreenModel(keys), onFrame_(std::move(onFrame)) {}

    void print(std::string_view text) override {
        ScreenModel::print(text);
        drawn();
    }
    void printLine(std::string_view text) override {
        ScreenModel::printLine(text);
        drawn();
    }
    void fillBox(int x1, int y1, int x2, int y2, int entry) override {
        ScreenModel::fillBox(x1, y1, x2, y2, entry);
        drawn();
    }
    noza::Key waitKey() override {
        send(true);
        return ScreenModel::waitKey();
    }

private:
    static constexpr double frameInterval = 50;

    void drawn() {
        if (emscripten_get_now() - lastFrame_ >= frameInterval) send(false);
    }
    void send(bool waiting) {
        onFrame_(picture(*this), waiting);
        lastFrame_ = emscripten_get_now();
    }

    val onFrame_;
    double lastFrame_ = 0;
};

struct Run {
    int status = 0;
    std::string console;
    noza::RunOutcome outcome;
};

// Runs the program on `tail` (the song's name, the CM6 and GSD files' names when they are given,
// and the switches) on the files in memory.
Run runOn(noza::MemoryFileServices& files, noza::RunDisplay& display, const std::string& tail, int hour,
          noza::CapturedConsole& console) {
    noza::FixedClock clock(hour);
    noza::Host host{console, clock, display, files};
    Run run;
    try {
        run.status = noza::runNoza(host, tail, &run.outcome);
    } catch (const noza::NozaError& e) {
        run.status = e.code();  // /E: the raw code
        run.outcome.subject = e.subject();
    }
    run.console = std::move(console.output);
    return run;
}

// A set-up file of the run (the CM6 file, the GSD file) under its DOS name; none where the name
// is empty.
struct SetupFile {
    std::string name;
    std::string bytes;
};

// The song and the set-up files, under their DOS names.
noza::MemoryFileServices filesOf(const std::string& songName, std::string song, std::initializer_list<SetupFile*> setups) {
    noza::MemoryFileServices files;
    // The files written a buffer at a time, as on a disk: the page sees them only when the run is over.
    files.outputBuffer = 64 * 1024;
    files.files[songName] = std::move(song);
    for (SetupFile* setup : setups)
        if (!setup->name.empty()) files.files[setup->name] = std::move(setup->bytes);
    return files;
}

std::string_view reasonName(noza::LeftOutReason reason) {
    switch (reason) {
        case noza::LeftOutReason::missing: return "missing";
        case noza::LeftOutReason::anotherPlace: return "anotherPlace";
        case noza::LeftOutReason::portB: return "portB";
    }
    return "missing";
}

// { status, subject, log, files: { NAME: Uint8Array }, leftOut: [{ name, reason }] }: every file
// of the run's end; what a refusal concerned (a file's DOS name), and the set-up files the
// converted song names that it was converted without ("missing", "anotherPlace", "portB"),
// the names as the run looked for them.
val result(const Run& run, const noza::MemoryFileServices& files) {
    val out = val::object();
    out.set("status", run.status);
    out.set("subject", bytes(run.outcome.subject));
    out.set("log", bytes(run.console));
    val written = val::object();
    for (const auto& [name, contents] : files.files) written.set(name, bytes(contents));
    out.set("files", written);
    val leftOut = val::array();
    for (const noza::LeftOutFile& file : run.outcome.leftOut) {
        val f = val::object();
        f.set("name", bytes(file.name));
        f.set("reason", std::string(reasonName(file.reason)));
        leftOut.call<void>("push", f);
    }
    out.set("leftOut", leftOut);
    return out;
}

// A run in log mode (the tail holds /M): what it printed is the log. It shows no screen.
val convert(std::string songName, val song, std::string cm6Name, val cm6, std::string gsdName, val gsd,
            std::string tail, int hour) {
    SetupFile cm6File{std::move(cm6Name), bytesFrom(cm6)};
    SetupFile gsdFile{std::move(gsdName), bytesFrom(gsd)};
    noza::MemoryFileServices files = filesOf(songName, bytesFrom(song), {&cm6File, &gsdFile});
    noza::CapturedConsole console;
    noza::LogOnlyDisplay display;
    return result(runOn(files, display, tail, hour, console), files);
}

// A run on her screens: `onFrame(pixels, waiting)` receives the 640 × 400 RGBA picture as it is
// drawn, `waiting` true at her last prompt or message.
val convertOnScreen(std::string songName, val song, std::string cm6Name, val cm6, std::string gsdName, val gsd,
                    std::string tail, int hour, val onFrame) {
    SetupFile cm6File{std::move(cm6Name), bytesFrom(cm6)};
    SetupFile gsdFile{std::move(gsdName), bytesFrom(gsd)};
    noza::MemoryFileServices files = filesOf(songName, bytesFrom(song), {&cm6File, &gsdFile});
    noza::CapturedConsole console;
    noza::NoKeyboard keys;
    PageScreen screen(keys, std::move(onFrame));
    noza::ScreenDisplay display(screen);
    return result(runOn(files, display, tail, hour, console), files);
}

// The option screen in the page: it starts from the options of `switches`, with the cursor on
// item `cursor`, and shows the CM6 file chosen for the run, if any.
class PageOptionScreen {
public:
    PageOptionScreen(std::string switches, std::string chosenCm6, int cursor)
        : model_(keys_),
          options_(noza::examineOptions(noza::normaliseTail(switches)).options),
          screen_(model_, options_, chosenCm6) {
        while (screen_.cursor() != cursor && cursor >= 1 &&
               cursor <= static_cast<int>(noza::optionItems().size()))
            screen_.press(noza::Key{true, noza::keyCode::cursorDown});
    }
    // True for Return: the options are chosen.
    bool press(bool special, int code) { return screen_.press(noza::Key{special, static_cast<std::uint8_t>(code)}); }
    bool point(int x, int y) { return screen_.pointAt(x, y); }
    int cursor() const { return screen_.cursor(); }
    // The options as the switches that give them, without /M and /A, which the screen has not.
    std::string switches() const {
        noza::ConversionOptions shown = options_;
        shown.logMode = false;
        shown.addressReport = false;
        return noza::switchesFor(shown);
    }
    val pixels() const { return picture(model_); }
    // Return with no song chosen: she says so in the help strip, where the user is looking.
    void sayNoSong() { noza::drawHelpStrip(model_, noza::text::pageNoSongHelpLines[0], noza::text::pageNoSongHelpLines[1]); }

private:
    noza::NoKeyboard keys_;
    noza::ScreenModel model_;
    noza::ConversionOptions options_;
    noza::OptionScreen screen_;
};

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
    t.set("optionSecondHelpLines", list(noza::text::optionSecondHelpLines));
    t.set("optionWelcomeLine", bytes(noza::text::optionWelcomeLine));
    t.set("optionChosenCm6Opening", bytes(noza::text::optionChosenCm6Opening));
    t.set("optionChosenCm6Closing", bytes(noza::text::optionChosenCm6Closing));
    val messages = val::object();
    for (const noza::NumberedText& m : noza::text::errorMessages) messages.set(m.number, bytes(m.text));
    t.set("messages", messages);
    return t;
}

// Her texts in English (or Japanese) from now on, in every run and screen of the module.
void useEnglish(bool english) { noza::useLanguage(english ? noza::Language::english : noza::Language::japanese); }

// What a song is and what its conversion will do, before it is converted: its format, the values
// of its header, the CM6 file it names, the refusal it would end in (0: none) and the track that
// would take the set-up.
val inspect(val songBytes) {
    const std::string song = bytesFrom(songBytes);
    const noza::SongPreview p =
        noza::previewSong(std::span(reinterpret_cast<const std::uint8_t*>(song.data()), song.size()), noza::setupFormats);
    val v = val::object();
    const char* format = !p.layout                          ? ""
                         : p.layout == &noza::rcp2Layout ? "RCP 2.0"
                         : p.trackCount == 18            ? "G18"
                         : p.trackCount == 36            ? "G36"
                                                         : "RCP 3.0";
    v.set("format", std::string(format));
    v.set("title", bytes(p.title));
    v.set("tempo", p.tempo);
    v.set("timebase", p.timebase);
    v.set("tracks", p.trackCount);
    v.set("cm6Name", bytes(p.cm6Name));
    val gsd = val::array();
    for (const std::string& name : p.gsdNames) gsd.call<void>("push", bytes(name));
    v.set("gsdNames", gsd);
    v.set("refusal", p.refusal);
    v.set("setupTrack", p.setupTrack);
    return v;
}

// The codes of the keys that the option screen knows.
val keyCodes() {
    val k = val::object();
    k.set("up", noza::keyCode::cursorUp);
    k.set("down", noza::keyCode::cursorDown);
    k.set("left", noza::keyCode::cursorLeft);
    k.set("right", noza::keyCode::cursorRight);
    k.set("returnKey", noza::keyCode::returnKey);
    return k;
}

}  // namespace

EMSCRIPTEN_BINDINGS(noza) {
    emscripten::function("convert", &convert);
    emscripten::function("convertOnScreen", &convertOnScreen);
    emscripten::function("texts", &texts);
    emscripten::function("keyCodes", &keyCodes);
    emscripten::function("useEnglish", &useEnglish);
    emscripten::function("inspect", &inspect);
    emscripten::class_<PageOptionScreen>("OptionScreen")
        .constructor<std::string, std::string, int>()
        .function("press", &PageOptionScreen::press)
        .function("point", &PageOptionScreen::point)
        .function("cursor", &PageOptionScreen::cursor)
        .function("switches", &PageOptionScreen::switches)
        .function("pixels", &PageOptionScreen::pixels)
        .function("sayNoSong", &PageOptionScreen::sayNoSong);
}
