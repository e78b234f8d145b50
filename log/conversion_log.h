#pragma once
// The step-by-step log and the progress screen's events, drawn from what the conversion tells:
// every event becomes the log's lines for it (Progress::logLine) and the screen's event, so that
// a step and its lines are written in one place. Whoever takes the Progress prints the lines or
// draws the events.
#include <string>
#include <string_view>

#include "base/conversion_options.h"
#include "base/progress.h"
#include "convert/conversion_events.h"

namespace noza {

class ConversionLog final : public ConversionEvents {
public:
    // `reportName`: NOZA.ADR beside the song, which the log names under /A.
    ConversionLog(Progress& progress, const ConversionOptions& options, std::string reportName);

    void stepBegun(ConversionStep step, int track) override;
    void stepEnded(ConversionStep step, int track) override;
    void titleRead(std::string_view title) override;
    void tempoRead(std::uint32_t tempo) override;
    void trackCountRead(std::uint32_t count) override;
    void trackOpened(int track) override;
    void trackSizeRead(int track, std::uint32_t size) override;
    void setupTrackChosen(int track) override;
    void trackSizeWritten(int track, std::uint32_t size) override;
    void trackMemoRead(int track, std::string_view memo, bool empty) override;
    void tempoWritten(std::uint32_t ratio, std::uint32_t tempo) override;
    void setupFileBegun(const SetupImage& image) override;
    void setupPartReached(const SetupPart& part) override;
    void sameMeasureMoved(int track, const SameMeasureFields& found, const SameMeasureFields* moved) override;
    void trackActivity(int track, TrackActivity activity) override { progress_.trackActivity(track, activity); }
    void allTracksDone(int trackCount) override { progress_.allTracksDone(trackCount); }

private:
    void log(std::string_view text, std::string_view value = {}) { progress_.logLine(text, value); }

    Progress& progress_;
    const bool addressReport_;
    const std::string reportName_;
    bool reportOpen_ = false;
};

// A step of the run's files, as the log tells it: its first line, and the file it concerns on
// the tag's line.
void logFileStep(Progress& progress, std::string_view start, std::string_view tag, std::string_view name);
// A rename step: its first line, and "RENAME_FILE;FROM AS TO".
void logRenameStep(Progress& progress, std::string_view start, std::string_view from, std::string_view to);

}  // namespace noza
