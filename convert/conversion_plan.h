#pragma once
// What the conversion of a song will do, worked out from the song's bytes and the options before
// it is written: where the set-up measure goes, what every track gains, where each of its events
// ends and where each same-measure repeat moves. A pure function of its input: it reads no file
// and writes no line; the conversion (conversion.cpp) carries the plan out.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/conversion_options.h"
#include "base/error.h"
#include "convert/inserted_events.h"
#include "formats/rcp_layout.h"
#include "formats/setup_image.h"
#include "formats/song_layout.h"

namespace noza {

// The stretches of the header that the conversion takes one after another, each a step of its
// log; a song that ends inside one is refused there.
enum class HeaderPart { beforeTitle, title, beforeTempo, tempo, beforeCm6Name, cm6Name, beforeTrackCount, trackCount,
                        beforeTracks };
rcp::Field headerField(const SongLayout& layout, HeaderPart part);

// The steps of the conversion at which a song can be refused, in the order it takes them: the
// header parts, then for each track its size, (track 1: the look for the empty track that carries
// the set-up), the check of its new size, its head and memo, (track 1: the pseudo tempo), its
// events one by one and the bytes after its end-of-track event.
enum class PlanStep { header, trackSize, setupTrackSearch, sizeCheck, trackHead, trackMemo, pseudoTempo, event,
                      sameMeasure, trackTail };

// Where the conversion refuses the song, and with which code. `at` is the HeaderPart of a header
// step, and the offset in its track of the event of an event or sameMeasure step.
struct PlanRefusal {
    ErrorCode code = 0;
    std::uint32_t track = 0;  // 0 in the header
    PlanStep step = PlanStep::header;
    std::uint32_t at = 0;

    friend bool operator==(const PlanRefusal&, const PlanRefusal&) = default;
};

// A same-measure repeat of a track: where it stands and its fields as found. Every repeat of a
// track moves by the same step (TrackPlan::moved); a song is a great many of them, so each is
// kept small.
struct SameMeasureMove {
    std::uint32_t offset = 0;  // of the event, from the track's first byte
    SameMeasureFields before;

    friend bool operator==(const SameMeasureMove&, const SameMeasureMove&) = default;
};

struct TrackPlan {
    std::uint32_t start = 0;      // its first byte, from the song's first byte
    std::uint32_t size = 0;       // as stored
    bool empty = false;           // the size of an empty track (48, RCP 3.0: 52): gets nothing in front
    std::uint32_t added = 0;      // bytes put in front of its events
    std::uint32_t eventsEnd = 0;  // from its first byte: just past its end-of-track event
    std::uint32_t unitsFurther = 0;  // how far each repeat's target offset moves, in the layout's units
    std::vector<SameMeasureMove> sameMeasures;  // in the order of the track
    bool lastRepeatStays = false;  // moved, the last repeat would not fit its event: the song is refused there

    // A repeat's fields moved one measure on and past what is put in front of the track.
    SameMeasureFields moved(const SameMeasureMove& move) const {
        return {move.before.measureNumber + 1, move.before.offsetAddress + unitsFurther};
    }
};

struct ConversionPlan {
    const SongLayout* layout = nullptr;  // the song's format, which the plan was made for
    std::string title;
    std::uint32_t tempo = 0;
    std::uint32_t timebase = 0;
    std::uint32_t trackCount = 0;
    SetupPace pace;                   // how the set-up measure is played
    InsertedMeasureSize measure;      // the whole measure, as track 1 takes it when it can
    std::uint32_t restBytes = 0;      // what every other track that holds events gains
    std::uint32_t setupTrack = 0;     // the track that carries the set-up: 1, an empty one, 0 not known
    std::vector<TrackPlan> tracks;    // from track 1; a refused song's as far as the refusal
    std::uint32_t tracksEnd = 0;      // where what follows the last counted track begins
    std::optional<PlanRefusal> refusal;
};

// The plan for the song's header and counted tracks (`song` from its first byte), a song of
// `layout`, with the set-up files of `setups` (their images' sizes count, not their bytes). A
// song that cannot be converted gets a plan that says where the conversion refuses it: the first
// fault in the order of the steps, everything before it planned.
ConversionPlan planConversion(std::span<const std::uint8_t> song, const ConversionOptions& options,
                              const SongLayout& layout, std::span<const SetupImage> setups);

// The same plan made a track at a time, as the conversion comes to each track: its events are
// looked through just before they are written, while they are still at hand, not in a pass of
// their own over the whole song. As far as it has gone it is planConversion's plan, and the
// conversion reads it only that far. Where the set-up goes is known with track 1. The song's
// bytes and the images must stay while the planner is used.
class SongPlanner {
public:
    SongPlanner(std::span<const std::uint8_t> song, const ConversionOptions& options, const SongLayout& layout,
                std::span<const SetupImage> setups);
    ~SongPlanner();
    SongPlanner(const SongPlanner&) = delete;
    SongPlanner& operator=(const SongPlanner&) = delete;

    // The plan with its header and tracks 1 to `track` planned (0: the header alone), or as far
    // as the refusal. Always the same object, planned further by a call that asks for more; the
    // conversion asks at every step, so a track planned already costs one comparison.
    const ConversionPlan& through(std::uint32_t track) { return track <= askedFor_ ? *plan_ : further(track); }
    // The plan of every track, and where what follows them begins.
    const ConversionPlan& whole() { return through(everyTrack); }
    // The track is written: its list of repeats is emptied, and its room serves a later track's.
    void written(std::uint32_t track);

private:
    static constexpr std::uint32_t everyTrack = ~std::uint32_t{0};
    const ConversionPlan& further(std::uint32_t track);

    class Steps;
    std::unique_ptr<Steps> steps_;
    const ConversionPlan* plan_;
    std::uint32_t askedFor_ = 0;  // the tracks planned so far; everyTrack once nothing is left to plan
};

}  // namespace noza
