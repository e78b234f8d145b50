#pragma once
// What the conversion tells as it goes: the steps it takes, each begun and ended, what each
// finds and writes, and what each track is having done to it. The step-by-step log and the
// progress screen are both drawn from these events (log/conversion_log.h); the conversion knows
// neither, and prints nothing.
#include <cstdint>
#include <string_view>

#include "base/progress.h"
#include "formats/rcp_layout.h"
#include "formats/setup_image.h"

namespace noza {

// The steps in the order the conversion takes them. A step that refuses the song is begun and
// never ended.
enum class ConversionStep : std::uint8_t {
    // the header, a stretch at a time
    copyToTitle, title, copyToTempo, tempo, copyToFileName, fileNameBlanking, copyToTrackCount, trackCount,
    copyToTrackData,
    // a track's head: its size read and written (around the look for the track that carries the
    // set-up, or the check of its new size), what stands before its memo, its memo
    trackSize, setupTrackSearch, trackSizeCheck, copyToMemo, memo,
    // what the conversion puts in front of a track's events
    pseudoTempo, exclusives, normalTempo, laBank, restInsertion, restGroup, restWrite,
    // a track's events, moved past what it gained; what follows the last track
    copyToTrackEnd, finalCopy,
};

class ConversionEvents {
public:
    virtual ~ConversionEvents() = default;

    // `track` is 0 in the header.
    virtual void stepBegun(ConversionStep, int /*track*/) {}
    virtual void stepEnded(ConversionStep, int /*track*/) {}

    // What the steps find and write, each told inside its step.
    virtual void titleRead(std::string_view /*title*/) {}
    virtual void tempoRead(std::uint32_t /*tempo*/) {}
    virtual void trackCountRead(std::uint32_t /*count*/) {}
    // The conversion comes to a track: track 1 after the header, each other when the one before
    // it is done.
    virtual void trackOpened(int /*track*/) {}
    virtual void trackSizeRead(int /*track*/, std::uint32_t /*size*/) {}
    // Track 1 cannot hold the set-up measure: `track`, an empty track, carries it instead.
    virtual void setupTrackChosen(int /*track*/) {}
    virtual void trackSizeWritten(int /*track*/, std::uint32_t /*size*/) {}
    // `empty`: the track holds nothing and gets nothing in front of its events.
    virtual void trackMemoRead(int /*track*/, std::string_view /*memo*/, bool /*empty*/) {}
    // A tempo event written: its ratio (in 64ths of the song's tempo) and the tempo it plays at.
    virtual void tempoWritten(std::uint32_t /*ratio*/, std::uint32_t /*tempo*/) {}
    // A set-up file is embedded, part after part; each part is told as it is come to, sent as
    // its message or passed over.
    virtual void setupFileBegun(const SetupImage&) {}
    virtual void setupPartReached(const SetupPart&) {}
    // A same-measure repeat of the track as found, and where it moved to: none when it cannot
    // move, which refuses the song there.
    virtual void sameMeasureMoved(int /*track*/, const SameMeasureFields& /*found*/,
                                  const SameMeasureFields* /*moved*/) {}
    virtual void trackActivity(int /*track*/, TrackActivity) {}
    // Every track is done; `trackCount` tracks were converted.
    virtual void allTracksDone(int /*trackCount*/) {}
};

}  // namespace noza
