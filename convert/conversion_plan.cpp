#include "convert/conversion_plan.h"

#include <algorithm>
#include <memory>

#include "formats/event_search.h"
#include "formats/track_scan.h"

namespace noza {

namespace {

using rcp::Field;

constexpr HeaderPart headerParts[] = {HeaderPart::beforeTitle,   HeaderPart::title,   HeaderPart::beforeTempo,
                                      HeaderPart::tempo,         HeaderPart::beforeCm6Name, HeaderPart::cm6Name,
                                      HeaderPart::beforeTrackCount, HeaderPart::trackCount, HeaderPart::beforeTracks};

}  // namespace

class SongPlanner::Steps {
public:
    Steps(std::span<const std::uint8_t> song, const ConversionOptions& options, const SongLayout& layout,
          std::span<const SetupImage> setups)
        : song_(song), options_(options), layout_(layout), setups_(setups) {
        plan_.layout = &layout;
        // Track 1 is planned in any song. Room for every track at once: a track the conversion
        // is writing stays where it is while the next one is planned.
        if (header()) plan_.tracks.reserve(lastTrack());
    }

    // With the header planned, track after track up to track `last`, each one whole. Planning
    // stops at the first refusal, everything before it planned.
    const ConversionPlan& through(std::uint32_t last) {
        while (!plan_.refusal && !tracksPlanned_ && plan_.tracks.size() < last) {
            const auto number = static_cast<std::uint32_t>(plan_.tracks.size() + 1);
            if (number > lastTrack()) {
                plan_.tracksEnd = at_;
                tracksPlanned_ = true;
            } else if (number == 1) {
                firstTrack();
            } else {
                laterTrack(number);
            }
        }
        return plan_;
    }

    // Refused, or every track planned: nothing is left to plan.
    bool complete() const { return plan_.refusal.has_value() || tracksPlanned_; }

    // A written track's repeats are not looked at again: their room serves the next track's.
    void written(std::uint32_t track) {
        std::vector<SameMeasureMove>& moves = plan_.tracks[track - 1].sameMeasures;
        moves.clear();
        if (moves.capacity() > spareRoom_.capacity()) spareRoom_.swap(moves);
    }

private:
    std::uint32_t lastTrack() const { return std::max<std::uint32_t>(plan_.trackCount, 1); }

    bool refuse(ErrorCode code, std::uint32_t track, PlanStep step, std::uint32_t at = 0) {
        plan_.refusal = PlanRefusal{code, track, step, at};
        return false;
    }
    bool holds(std::uint64_t end) const { return end <= song_.size(); }
    // The size field must hold the size with the bytes put in front of the events.
    bool fits(std::uint32_t size, std::uint32_t added) const {
        return std::uint64_t{size} + added <= layout_.largestTrackSize();
    }

    // The header's values, each as soon as the part that holds it is there: a song cut short in
    // its header is refused after the values before the cut are logged.
    bool header() {
        for (HeaderPart part : headerParts) {
            if (!holds(headerField(layout_, part).end()))
                return refuse(errorCode::sourceEndsInsideTrack, 0, PlanStep::header, static_cast<std::uint32_t>(part));
            const Field title = layout_.title;
            if (part == HeaderPart::title)
                plan_.title = std::string(reinterpret_cast<const char*>(song_.data()) + title.offset, title.width);
            if (part == HeaderPart::tempo) plan_.tempo = SongLayout::number(song_, 0, layout_.tempo);
            if (part == HeaderPart::trackCount) plan_.trackCount = layout_.tracks(song_);
        }
        plan_.timebase = layout_.timebase(song_);
        plan_.pace = setupPace(options_, layout_, plan_.tempo, plan_.timebase);
        plan_.measure = insertedMeasureSize(options_, layout_, plan_.pace, setups_);
        plan_.restBytes =
            eventBytesSize(restMeasure(plan_.measure.measureSteps, layout_), layout_) + laBankBytes(options_, layout_);
        at_ = layout_.headerSize;
        return true;
    }

    // The size of the track that starts here; false when the song ends inside it.
    bool trackSizeOf(std::uint32_t number, TrackPlan& track) {
        track.start = at_;
        if (!holds(at_ + layout_.trackSize.end()))
            return refuse(errorCode::sourceEndsInsideTrack, number, PlanStep::trackSize);
        track.size = layout_.trackSizeAt(song_, at_);
        track.empty = track.size == layout_.emptyTrackSize();
        return true;
    }

    bool headAndMemo(std::uint32_t number) {
        if (!holds(at_ + layout_.trackMemo.offset))
            return refuse(errorCode::sourceEndsInsideTrack, number, PlanStep::trackHead);
        if (!holds(at_ + layout_.trackHeaderSize))
            return refuse(errorCode::sourceEndsInsideTrack, number, PlanStep::trackMemo);
        return true;
    }

    // Track 1 takes the whole measure when its size field can hold it; otherwise, in a layout
    // that allows it, the last empty track carries the set-up, and track 1 keeps the tempo
    // events around rests. In any other, track 1 too big for the measure is refused.
    bool firstTrack() {
        TrackPlan& track = plan_.tracks.emplace_back();
        if (!trackSizeOf(1, track)) return false;
        track.added = plan_.measure.insertedBytes;
        if (fits(track.size, track.added) || !layout_.setupInEmptyTrack) {
            plan_.setupTrack = 1;
        } else {
            const TrackWalk walk = trackStarts(song_, 1, layout_);
            // A song cut short is refused as such, not as one too big for its empty tracks.
            if (!walk.wholeSong) return refuse(errorCode::sourceEndsInsideTrack, 1, PlanStep::setupTrackSearch);
            const std::optional<std::uint32_t> empty = lastEmptyTrack(walk.tracks, layout_);
            if (!empty) return refuse(errorCode::valueTooLarge, 1, PlanStep::setupTrackSearch);
            plan_.setupTrack = *empty;
            // The rests' measure end follows the two tempo events.
            track.added = plan_.restBytes + 2 * layout_.eventSize;
        }
        if (!fits(track.size, track.added)) return refuse(errorCode::valueTooLarge, 1, PlanStep::sizeCheck);
        if (!headAndMemo(1)) return false;
        if (plan_.tempo == 0) return refuse(errorCode::tempoZero, 1, PlanStep::pseudoTempo);
        return events(1, track);
    }

    bool laterTrack(std::uint32_t number) {
        TrackPlan& track = plan_.tracks.emplace_back();
        if (!trackSizeOf(number, track)) return false;
        track.added = number == plan_.setupTrack ? setupMeasureBytes(options_, layout_, plan_.pace, setups_) : track.empty ? 0 : plan_.restBytes;
        if (!fits(track.size, track.added)) return refuse(errorCode::valueTooLarge, number, PlanStep::sizeCheck);
        if (!headAndMemo(number)) return false;
        return events(number, track);
    }

    // The track's events up to its end-of-track event, within its stored size and the song, then
    // what follows that event up to the size.
    bool events(std::uint32_t number, TrackPlan& track) {
        const std::uint32_t eventSize = layout_.eventSize;
        const std::uint32_t limit = track.size > layout_.trackHeaderSize ? track.size : layout_.trackHeaderSize;
        // Events stop at the track's size or at the song's end, whichever comes first.
        const std::uint64_t inSong = at_ <= song_.size() ? song_.size() - at_ : 0;
        const std::uint64_t end = std::min<std::uint64_t>(limit, inSong);
        const std::uint8_t* const track0 = song_.data() + at_;
        // Tracks of a song are much alike: room for as many repeats as the track before had (the
        // room itself when that track is written already), so that the list is hardly ever moved
        // as it grows.
        if (spareRoom_.capacity() != 0)
            track.sameMeasures.swap(spareRoom_);
        else if (plan_.tracks.size() >= 2)
            track.sameMeasures.reserve(plan_.tracks[plan_.tracks.size() - 2].sameMeasures.size());
        // Every measure of the track is one measure on and `added` bytes further.
        track.unitsFurther = track.added / layout_.sameMeasureTarget.bytesPerUnit;
        std::uint32_t offset = layout_.trackHeaderSize;
        for (;;) {
            offset = static_cast<std::uint32_t>(codeSearch_.next(track0, offset, end));
            if (offset + std::uint64_t{eventSize} > end)
                return refuse(errorCode::sourceEndsInsideTrack, number, PlanStep::event, offset);
            const std::uint8_t code = track0[offset];
            if (code == layout_.sameMeasureCode) {
                const std::span<const std::uint8_t> event = song_.subspan(at_ + offset, eventSize);
                // Filled in where it stays: a move built aside and copied in whole would be read
                // back while its fields are still being stored, a stall for every repeat.
                SameMeasureMove& move = track.sameMeasures.emplace_back();
                move.offset = offset;
                move.before = layout_.targetOf(event);
                if (!layout_.fits(track.moved(move))) {
                    track.lastRepeatStays = true;
                    return refuse(errorCode::valueTooLarge, number, PlanStep::sameMeasure, offset);
                }
            }
            offset += eventSize;
            if (code == layout_.endOfTrackCode) break;
        }
        track.eventsEnd = offset;
        // A 32-bit size may reach past any song: the sum is taken without wrapping.
        if (!holds(std::uint64_t{at_} + limit)) return refuse(errorCode::sourceEndsInsideTrack, number, PlanStep::trackTail);
        at_ += limit;
        return true;
    }

    std::span<const std::uint8_t> song_;
    const ConversionOptions options_;  // its own: a planner may outlive the options it was given
    const SongLayout& layout_;
    const std::span<const SetupImage> setups_;
    const EventCodeSearch codeSearch_{layout_.eventSize, layout_.sameMeasureCode, layout_.endOfTrackCode};
    ConversionPlan plan_;
    std::uint32_t at_ = 0;  // the first byte of the track being planned
    bool tracksPlanned_ = false;  // every counted track, and where what follows them begins
    std::vector<SameMeasureMove> spareRoom_;  // a written track's list of repeats, emptied
};

// Each part of the header runs from where the one before it ended to the end of its stretch: the
// field it names, or up to the next field. A field that lies before the end of the part before
// it was copied with that part, and its own part is empty.
Field headerField(const SongLayout& layout, HeaderPart part) {
    const auto endOf = [&](HeaderPart p) -> std::uint32_t {
        switch (p) {
            case HeaderPart::beforeTitle: return layout.title.offset;
            case HeaderPart::title: return layout.title.end();
            case HeaderPart::beforeTempo: return layout.tempo.offset;
            case HeaderPart::tempo: return layout.tempo.end();
            case HeaderPart::beforeCm6Name: return layout.cm6FileName.offset;
            case HeaderPart::cm6Name: return layout.cm6FileName.end();
            case HeaderPart::beforeTrackCount: return layout.trackCount.offset;
            case HeaderPart::trackCount: return layout.trackCount.end();
            case HeaderPart::beforeTracks: return layout.headerSize;
        }
        return 0;
    };
    std::uint32_t start = 0;
    for (HeaderPart p : headerParts) {
        const std::uint32_t end = std::max(start, endOf(p));
        if (p == part) return {start, end - start};
        start = end;
    }
    return {};
}

SongPlanner::SongPlanner(std::span<const std::uint8_t> song, const ConversionOptions& options,
                         const SongLayout& layout, std::span<const SetupImage> setups)
    : steps_(std::make_unique<Steps>(song, options, layout, setups)), plan_(&steps_->through(0)) {
    if (steps_->complete()) askedFor_ = everyTrack;
}
SongPlanner::~SongPlanner() = default;

const ConversionPlan& SongPlanner::further(std::uint32_t track) {
    steps_->through(track);
    askedFor_ = steps_->complete() ? everyTrack : track;
    return *plan_;
}

void SongPlanner::written(std::uint32_t track) { steps_->written(track); }

ConversionPlan planConversion(std::span<const std::uint8_t> song, const ConversionOptions& options,
                              const SongLayout& layout, std::span<const SetupImage> setups) {
    return SongPlanner(song, options, layout, setups).whole();
}

}  // namespace noza
