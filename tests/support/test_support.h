#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/conversion_options.h"
#include "base/error.h"
#include "convert/inserted_events.h"
#include "formats/setup_image.h"
#include "frame/host.h"
#include "frame/memory_host.h"
#include "formats/rcp_layout.h"
#include "base/progress.h"
#include "screen/screen_display.h"
#include "screen/screen_model.h"
#include "base/memory_files.h"
#include "tools/song_builder.h"

namespace noza::test {

// The Shift-JIS bytes of a UTF-8 text; fails the test when a character has none.
std::string sjis(std::string_view utf8);

// Bytes given by their values, for fixtures and expected output.
std::string bytes(std::initializer_list<unsigned> values);
// The bytes of events as an RCP 2.0 track stores them: code, step, gate, velocity.
std::string eventBytes(std::span<const RcpEvent> events);
std::string eventBytes(std::span<const EventValues> events);
// The values of RCP 2.0 records, as the builders write them.
std::vector<RcpEvent> recordsOf(std::span<const EventValues> events);

// The code that `operation` raises, 0 when it raises nothing.
ErrorCode codeOf(const std::function<void()>& operation);

// The set-up files a run with `options` embeds, each the image of its format alone (as long as
// any file of it, without its bytes): the CM6 file's, none under /C.
std::span<const SetupImage> setupsFor(const ConversionOptions& options);
// The pace and the set-up measure of an RCP 2.0 song of tempo 120 at timebase 48.
SetupPace classicPace(const ConversionOptions& options);
InsertedMeasureSize classicMeasure(const ConversionOptions& options);
// An area of the CM6 file with `data` as its message, as the conversion sends it.
InsertedEvent cm6Block(const Cm64AreaRow& row, std::span<const std::uint8_t> data, std::uint32_t step);

// Lines joined with "\n" after each, as the console prints them.
std::string lines(const std::vector<std::string>& all);

using noza::CapturedConsole;
using noza::FixedClock;

// Keys typed in advance; "pressed during the run" ones are taken by pollKey, the rest by
// waitKey. A wait with no key left is a test fault.
class ScriptedKeyboard final : public Keyboard {
public:
    std::optional<Key> pollKey() override;
    Key waitKey() override;
    std::deque<Key> waiting;      // already in the buffer
    std::deque<Key> pressedLater;  // come only while the program waits
    int waits = 0;
    std::function<void()> onWait;  // called each time the program waits, before the key comes
};

// What the stages report, kept for comparison: log lines as printed, events as short lines
// such as "file song SONG.RCP" or "track 2 size before 0044h".
class RecordingProgress final : public Progress {
public:
    void logLine(std::string_view text, std::string_view value) override {
        log.push_back(std::string(text) + std::string(value));
    }
    void fileNamed(RunFile file, std::string_view dosName) override;
    void noCm6File() override { events.push_back("no CM6 file"); }
    void conversionMessage(std::string_view text) override { events.push_back("message " + std::string(text)); }
    void songTitle(std::string_view title) override { events.push_back("title " + std::string(title)); }
    void trackOpened(int track) override { events.push_back(trackEvent(track, "opened")); }
    void trackActivity(int track, TrackActivity activity) override;
    void trackSizeBefore(int track, std::uint32_t size) override;
    void trackSizeAfter(int track, std::uint32_t size) override;
    void trackMemo(int track, std::string_view memo, bool empty) override;
    void setupTrackChosen(int track) override { events.push_back(trackEvent(track, "carries the set-up")); }
    void allTracksDone(int trackCount) override { events.push_back("all " + std::to_string(trackCount) + " done"); }
    void songRenaming(std::string_view directory, std::string_view song, std::string_view old) override;
    void workFileRenaming(std::string_view directory, std::string_view work, std::string_view song) override;
    void workFileKept(std::string_view line) override { events.push_back("kept " + std::string(line)); }

    std::vector<std::string> log;
    std::vector<std::string> events;

private:
    static std::string trackEvent(int track, std::string_view what) {
        return "track " + std::to_string(track) + " " + std::string(what);
    }
};

// The two song formats, for the tests that build and convert songs of both.
struct SongFormat {
    const char* name;
    bool g36;  // RCP 3.0 (G36, G18), else RCP 2.0
};
inline constexpr SongFormat rcp2Format{"RCP 2.0", false};
inline constexpr SongFormat g36Format{"RCP 3.0", true};

// A host in memory, for runs of the program inside a test.
struct FakeHost {
    explicit FakeHost(int hour = 10) : clock(hour), screen(keyboard), display(screen) {}
    CapturedConsole console;
    FixedClock clock;
    ScriptedKeyboard keyboard;
    ScreenModel screen;
    ScreenDisplay display;  // the full screens on `screen`, as the terminal program has them
    MemoryFileServices files;
    Host host() { return Host{console, clock, display, files}; }
};

// A fresh directory for one test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, std::string_view bytes) const;
    std::string read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

// Whether `converted` is a song converted from `source` with the whole CM6 file: longer by the
// set-up measure, with the header up to the CM6 name as it was, and walking by its own sizes.
bool convertedFrom(const std::string& converted, const std::string& source);

// The names of a directory's entries.
std::set<std::string> entries(const std::filesystem::path& directory);

// Runs build/noza in a directory with LC_ALL=C (unless env says otherwise), no standard input,
// and the local clock at `hour`.
RunResult runNozaIn(const std::filesystem::path& directory, const std::vector<std::string>& arguments, int hour,
                    const std::map<std::string, std::string>& env = {});

// Runs another program of the build the same way, at 10 o'clock.
RunResult runProgramIn(const std::filesystem::path& program, const std::filesystem::path& directory,
                       const std::vector<std::string>& arguments);

// The message that ends a log-mode run: what follows the last line end.
std::string messageOf(const RunResult& r);

// ---- comparing a run's output with what it should be, with a readable account of the first
// difference ---------------------------------------------------------------------------------

// Shift-JIS bytes as UTF-8, for a failure message.
std::string readable(const std::string& bytes);
// The pieces of the output between line ends; the last one is what follows the last line end.
std::vector<std::string> pieces(const std::string& out);
// Fails with the first line that differs, and the line before it.
void expectSameLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected);
// Twelve bytes from `at` on, in hexadecimal.
std::string hexAround(const std::string& bytes, std::size_t at);
// Fails with the sizes and the bytes around the first difference; `what` names the bytes.
void expectSameBytes(const std::string& actual, const std::string& expected, const std::string& what);

}  // namespace noza::test
