#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace noza {

// What a track is being done to, as the user would say it.
enum class TrackActivity { searching, found, tempo, gsSetup, cm64Reset, laBank, cm6, rests, copying, done };

// The files a run names to the user.
enum class RunFile { song, cm6, work };

// A line of the step-by-step log: the text, then the value on the same line.
struct LogLine {
    std::string_view text;
    std::string_view value = {};
};

// How the stages tell the user what happens. A stage prints its log lines and reports its
// events; the log form prints the lines and lets the events go, the progress-screen form
// draws the events and lets the lines go. So no stage asks which mode is on, nor knows where
// the screen draws.
class Progress {
public:
    virtual ~Progress() = default;
    // A line of the step-by-step log: the text, then the value on the same line.
    virtual void logLine(std::string_view text, std::string_view value = {}) = 0;
    // Lines that follow one another with nothing between them, handed on at once.
    virtual void logLines(std::span<const LogLine> lines) {
        for (const LogLine& line : lines) logLine(line.text, line.value);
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
