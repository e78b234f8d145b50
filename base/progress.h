#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace noza {

// What a track is being done to, as the user would say it.
enum class TrackActivity { searching, found, tempo, gsSetup, cm64Reset, laBank, cm6, gsd, rests, copying, done };

// The files a run names to the user.
enum class RunFile { song, cm6, work, gsd };

// A line of a LogForm: its text, and whether a value follows it on the same line.
struct FormLine {
    const std::string_view* text;  // the text variable, which holds the text of the language in use
    bool takesValue = false;
};

// Lines of the log that follow one another, logged over and over with the same texts and only
// their values changing: a same-measure repeat's seven lines, thousands of times in a long song.
// A form is a constant of the program, so whoever prints it may keep what it made of a form by
// the form's address, and put in only the values the next time.
struct LogForm {
    std::span<const FormLine> lines;
};

// Each line of `form` as `line(text, value)`: after each line that takes a value, the next of
// `values` (nothing when they have run out).
template <class Line>
void forEachLine(const LogForm& form, std::span<const std::string_view> values, Line&& line) {
    std::size_t next = 0;
    for (const FormLine& l : form.lines)
        line(*l.text, l.takesValue && next < values.size() ? values[next++] : std::string_view{});
}

// How the stages tell the user what happens. A stage prints its log lines and reports its
// events; the log form prints the lines and lets the events go, the progress-screen form
// draws the events and lets the lines go. So no stage asks which mode is on, nor knows where
// the screen draws.
class Progress {
public:
    virtual ~Progress() = default;
    // A line of the step-by-step log: the text, then the value on the same line.
    virtual void logLine(std::string_view text, std::string_view value = {}) = 0;
    // The lines of `form` with `values` put in, handed on at once.
    virtual void logForm(const LogForm& form, std::span<const std::string_view> values) {
        forEachLine(form, values, [this](std::string_view text, std::string_view value) { logLine(text, value); });
    }

    // The events, in the order a run reports them.
    virtual void fileNamed(RunFile, std::string_view /*dosName*/) {}
    virtual void noCm6File() {}  // /C: the CM-64 reset is embedded instead
    virtual void conversionMessage(std::string_view /*text*/) {}
    virtual void songTitle(std::string_view /*title*/) {}
    // A track's row of the table is taken over; track 1 comes first, into an empty table.
    virtual void trackOpened(int /*track*/) {}
    virtual void trackActivity(int /*track*/, TrackActivity) {}
    virtual void trackSizeBefore(int /*track*/, std::uint32_t /*size*/) {}
    virtual void trackSizeAfter(int /*track*/, std::uint32_t /*size*/) {}
    // `empty`: the track holds nothing and got nothing in front of its events.
    virtual void trackMemo(int /*track*/, std::string_view /*memo*/, bool /*empty*/) {}
    // Track 1 cannot hold the set-up measure: `track`, an empty track, carries it instead.
    virtual void setupTrackChosen(int /*track*/) {}
    // Every track is done; `trackCount` tracks were converted.
    virtual void allTracksDone(int /*trackCount*/) {}
    // The renames that put the converted song in place, each told before it is tried. The
    // names are full DOS names; `directory` is the part they share.
    virtual void songRenaming(std::string_view /*directory*/, std::string_view /*song*/, std::string_view /*old*/) {}
    virtual void workFileRenaming(std::string_view /*directory*/, std::string_view /*work*/,
                                  std::string_view /*song*/) {}
    // /R: the converted song stays the WorkFile; `line` is what the log says of it too.
    virtual void workFileKept(std::string_view /*line*/) {}
};

}  // namespace noza
