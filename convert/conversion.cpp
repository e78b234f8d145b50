#include "convert/conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "convert/inserted_events.h"
#include "formats/event_tables.h"

namespace noza {

namespace {

using rcp::Field;

constexpr std::uint32_t tempoShownDuringMeasure = 120;

// Carries a plan out, a track at a time as the planner plans it: the song's bytes into the
// converted song with what the plan puts in front of each track, every step told as it is taken.
// It decides nothing: where the plan refuses the song, the step that finds the fault stops there.
class Conversion {
public:
    Conversion(std::span<const std::uint8_t> song, std::span<const SetupImage> setups, SongPlanner& planner,
               const ConversionOptions& options, ConversionEvents& events, ByteSink& out, ConversionValues& values)
        : song_(song), setups_(setups), planner_(planner), plan_(planner.through(0)), layout_(*plan_.layout),
          options_(options), events_(events), out_(out), values_(values) {}

    // Thrown where the plan refuses the song, which ends the conversion there.
    struct Stopped {};

    void run() {
        headerPass();
        trackWalk();
        if (plan_.setupTrack == 1) {
            pseudoTempo();
            exclusiveInsertion(1);
        } else {
            tempoMeasure();
        }
        restInsertion();
        finishing();
    }

private:
    // ---- the plan, reading and writing ------------------------------------------------------

    // Whether the plan refuses the song at this step.
    bool refusedAt(std::uint32_t track, PlanStep step, std::uint32_t at = 0) const {
        planner_.through(track);
        const std::optional<PlanRefusal>& r = plan_.refusal;
        return r && r->track == track && r->step == step && r->at == at;
    }
    // Stops where the plan refuses the song.
    void stopIfRefused(std::uint32_t track, PlanStep step, std::uint32_t at = 0) const {
        if (refusedAt(track, step, at)) throw Stopped{};
    }

    // Bytes of the song, which the plan has found there.
    std::span<const std::uint8_t> songBytes(std::uint32_t offset, std::uint32_t count) const {
        return song_.subspan(offset, count);
    }
    void write(std::span<const std::uint8_t> bytes) { out_.write(bytes); }
    void writeByte(std::uint8_t b) { write(std::span(&b, 1)); }
    // Bytes of the song into the converted song as they stand, counted as the work values count them.
    void copySong(std::uint32_t offset, std::uint32_t count) {
        values_.loopCounter += count;
        write(songBytes(offset, count));
    }
    // Inserted events in the song's own event bytes.
    void writeEvents(std::span<const InsertedEvent> events) { write(eventBytes(events, layout_)); }
    void writeEvent(const InsertedEvent& e) { writeEvents(std::span(&e, 1)); }
    // Records in RCP 2.0's form, as the tables keep them.
    void writeEvents(std::span<const EventValues> records) { writeEvents(insertedEvents(records)); }
    void writeEvent(const EventValues& record) { writeEvents(std::span(&record, 1)); }

    void begin(ConversionStep step, int track = 0) { events_.stepBegun(step, track); }
    void end(ConversionStep step, int track = 0) { events_.stepEnded(step, track); }
    void status(int track, TrackActivity activity) { events_.trackActivity(track, activity); }

    // ---- header pass ---------------------------------------------------------------------

    void copyHeaderPart(ConversionStep step, HeaderPart part) {
        begin(step);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(part));
        const Field field = headerField(layout_, part);
        copyHeaderBytes(field.offset, field.width);
        end(step);
    }

    // Header bytes as they stand, but for the fields that name a set-up file that now travels
    // inside the song besides the CM6 file (blanked in a step of its own): 00h, so that the
    // sequencer no longer looks for it either.
    void copyHeaderBytes(std::uint32_t offset, std::uint32_t count) {
        const std::uint32_t end = offset + count;
        for (const SetupImage& image : setups_) {
            const Field name = storedNameField(layout_, image.format->storedName);
            if (name.offset == layout_.cm6FileName.offset || name.width == 0) continue;
            const std::uint32_t from = std::clamp(name.offset, offset, end);
            const std::uint32_t to = std::clamp(name.end(), offset, end);
            if (from >= to) continue;
            copySong(offset, from - offset);
            values_.loopCounter += to - from;
            for (std::uint32_t i = from; i < to; ++i) writeByte(0x00);
            offset = to;
        }
        copySong(offset, end - offset);
    }

    // A header field's part as it stands.
    void copyHeaderField(HeaderPart part) {
        const Field field = headerField(layout_, part);
        copySong(field.offset, field.width);
    }

    void headerPass() {
        values_.loopCounter = 0;
        copyHeaderPart(ConversionStep::copyToTitle, HeaderPart::beforeTitle);

        begin(ConversionStep::title);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::title));
        copyHeaderField(HeaderPart::title);
        events_.titleRead(plan_.title);
        end(ConversionStep::title);

        // The stretch ends with the low byte of the timebase, which paces the inserted measure.
        copyHeaderPart(ConversionStep::copyToTempo, HeaderPart::beforeTempo);
        begin(ConversionStep::tempo);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::tempo));
        copyHeaderField(HeaderPart::tempo);
        events_.tempoRead(plan_.tempo);
        end(ConversionStep::tempo);

        copyHeaderPart(ConversionStep::copyToFileName, HeaderPart::beforeCm6Name);
        // The CM6 file now travels inside the song: the sequencer must not look for it.
        begin(ConversionStep::fileNameBlanking);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::cm6Name));
        const std::uint32_t blanked = headerField(layout_, HeaderPart::cm6Name).width;
        values_.loopCounter += blanked;
        for (std::uint32_t i = 0; i < blanked; ++i) writeByte(0x00);
        end(ConversionStep::fileNameBlanking);

        copyHeaderPart(ConversionStep::copyToTrackCount, HeaderPart::beforeTrackCount);
        begin(ConversionStep::trackCount);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::trackCount));
        // Not counted, as the loop counter of the dump always did.
        values_.trackCount = plan_.trackCount;
        events_.trackCountRead(plan_.trackCount);
        const Field trackCount = headerField(layout_, HeaderPart::trackCount);
        write(songBytes(trackCount.offset, trackCount.width));
        end(ConversionStep::trackCount);
    }

    // ---- track walk and track heads --------------------------------------------------------

    // A track is planned when the conversion first comes to it.
    const TrackPlan& planOf(int track) const {
        planner_.through(static_cast<std::uint32_t>(track));
        return plan_.tracks[static_cast<std::size_t>(track - 1)];
    }

    void readTrackSize(int track) {
        begin(ConversionStep::trackSize, track);
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::trackSize);
        values_.loopCounter += layout_.trackSize.width;
        events_.trackSizeRead(track, planOf(track).size);
    }

    void writeTrackSize(int track) {
        const TrackPlan& plan = planOf(track);
        const std::uint32_t newSize = plan.size + plan.added;
        values_.lastSizeLow = newSize & 0xFF;
        values_.lastSizeHigh = newSize >> 8;
        std::array<std::uint8_t, 4> field{};
        const std::span<std::uint8_t> stored = std::span(field).first(layout_.trackSize.width);
        SongLayout::putNumber(stored, {0, layout_.trackSize.width}, newSize);
        write(stored);
        events_.trackSizeWritten(track, newSize);
        end(ConversionStep::trackSize, track);
        values_.insertedBytes = plan.added;
    }

    using Playback = std::vector<std::uint8_t>;

    // The rest of a track header: what stands before the memo (six bytes), then the memo.
    // `playback`, when given, takes the place of the track's own channel, key shift, step shift
    // and mode. Returns the memo.
    std::string copyTrackHead(int track, const Playback* playback = nullptr) {
        const std::uint32_t start = planOf(track).start;
        const Field size = layout_.trackSize, own = layout_.trackPlayback, memo = layout_.trackMemo;
        begin(ConversionStep::copyToMemo, track);
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::trackHead);
        copySong(start + size.end(), own.offset - size.end());
        if (playback) {
            values_.loopCounter += own.width;
            write(*playback);
        } else {
            copySong(start + own.offset, own.width);
        }
        copySong(start + own.end(), memo.offset - own.end());
        end(ConversionStep::copyToMemo, track);
        begin(ConversionStep::memo, track);
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::trackMemo);
        copySong(start + memo.offset, memo.width);
        copySong(start + memo.end(), layout_.trackHeaderSize - memo.end());
        const std::span<const std::uint8_t> text = songBytes(start + memo.offset, memo.width);
        return std::string(text.begin(), text.end());
    }

    // Track 1 cannot hold the inserted measure: the last empty track is to carry what sets the
    // modules up.
    void setupTrackChosen() {
        begin(ConversionStep::setupTrackSearch, 1);
        stopIfRefused(1, PlanStep::setupTrackSearch);
        events_.setupTrackChosen(static_cast<int>(plan_.setupTrack));
        end(ConversionStep::setupTrackSearch, 1);
    }

    void trackWalk() {
        begin(ConversionStep::copyToTrackData);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::beforeTracks));
        const Field beforeTracks = headerField(layout_, HeaderPart::beforeTracks);
        copySong(beforeTracks.offset, beforeTracks.width);
        end(ConversionStep::copyToTrackData);
        events_.trackOpened(1);
        status(1, TrackActivity::searching);
        status(1, TrackActivity::found);

        values_.measureUnits = plan_.measure.measureUnits;
        rests_ = restMeasure(plan_.measure.measureSteps, layout_);

        readTrackSize(1);
        values_.track1Size = planOf(1).size;
        if (plan_.setupTrack != 1) setupTrackChosen();
        stopIfRefused(1, PlanStep::sizeCheck);
        writeTrackSize(1);
        const std::string memo = copyTrackHead(1);
        // The set-up goes out on track 1's port and channel, and is never muted.
        const std::span<const std::uint8_t> playback =
            songBytes(planOf(1).start + layout_.trackPlayback.offset, layout_.trackPlayback.width);
        setupPlayback_.assign(playback.begin(), playback.end());
        setupPlayback_.back() &= static_cast<std::uint8_t>(~layout_.trackMuteBit);
        events_.trackMemoRead(1, memo, false);
        end(ConversionStep::memo, 1);
    }

    // ---- the inserted measure --------------------------------------------------------------

    void pseudoTempo() {
        begin(ConversionStep::pseudoTempo, 1);
        status(1, TrackActivity::tempo);
        stopIfRefused(1, PlanStep::pseudoTempo);
        const std::uint32_t ratio = plan_.pace.ratio;
        writeEvent(tempoChange(ratio));
        events_.tempoWritten(ratio, tempoShownDuringMeasure);
        end(ConversionStep::pseudoTempo, 1);
    }

    void normalTempo() {
        begin(ConversionStep::normalTempo, 1);
        status(1, TrackActivity::tempo);
        writeEvent(tempoChange(normalTempoRatio));
        events_.tempoWritten(normalTempoRatio, plan_.tempo);
        end(ConversionStep::normalTempo, 1);
    }

    // A part's block, made in place in a buffer of the conversion's own: a block is a few hundred
    // bytes, and ninety-eight of them go into every song.
    void writeSetupBlock(const SetupPart& part, const SetupFormat& format) {
        block_.resize(setupBlockBytes(part, format, plan_.pace, layout_) + eventModelRoom);
        write(std::span(block_).first(putSetupBlock(block_, part, format, plan_.pace, layout_)));
    }

    // Every part of a set-up file that the module takes as its exclusive block, in the order of
    // the image; the parts it does not take are passed over.
    void embedSetupFile(int track, const SetupImage& image) {
        status(track, image.format->storedName == StoredSetupName::cm6 ? TrackActivity::cm6 : TrackActivity::gsd);
        events_.setupFileBegun(image);
        for (const SetupPart& part : image.parts) {
            const std::uint32_t length = part.length();
            values_.rowByteCount = length;
            if (part.isEnd()) break;
            events_.setupPartReached(part);
            if (part.isSent()) {
                values_.rowDataEvents = (length + 1) / 2;
                writeSetupBlock(part, *image.format);
            }
        }
    }

    // The set-up measure; in track 1 also the LA bank and the normal tempo, which an empty
    // track that carries it leaves to track 1.
    void exclusiveInsertion(int track) {
        const bool inTrack1 = track == 1;
        begin(ConversionStep::exclusives, track);
        if (options_.gsSetup) {
            status(track, TrackActivity::gsSetup);
            writeEvents(gsSetupMessages(plan_.pace));
        }
        if (options_.cm64Reset) {
            status(track, TrackActivity::cm64Reset);
            writeEvents(cm64ResetMessage(plan_.pace));
        }
        if (options_.bank127 && inTrack1) {
            status(track, TrackActivity::laBank);
            writeEvents(eventsToWrite(LaBankEvents));
        }
        for (const SetupImage& image : setups_) embedSetupFile(track, image);
        writeEvent(padNote(plan_.pace));
        if (inTrack1) normalTempo();
        writeEvent(measureEndEvent);
        end(ConversionStep::exclusives, track);
    }

    // Track 1 while an empty track carries the set-up: the two tempo events at the same ticks
    // as in the whole measure, the LA bank and the rests between them.
    void tempoMeasure() {
        pseudoTempo();
        laBankInsertion(1);
        restWriting(1, std::span<const InsertedEvent>(rests_).first(rests_.size() - 1));
        normalTempo();
        writeEvent(measureEndEvent);
    }

    // ---- rest insertion ----------------------------------------------------------------------

    // A same-measure event as it is written: moved one measure on and past what the track gained.
    // An event is a few bytes (four or six): moved in place, no room of its own to ask for.
    struct MovedEvent {
        std::array<std::uint8_t, 8> bytes{};
        std::size_t size = 0;
    };
    MovedEvent moved(const TrackPlan& plan, const SameMeasureMove& move) const {
        MovedEvent m;
        const std::span<const std::uint8_t> event = songBytes(plan.start + move.offset, layout_.eventSize);
        m.size = std::min<std::size_t>(event.size(), m.bytes.size());
        std::copy(event.begin(), event.begin() + static_cast<std::ptrdiff_t>(m.size), m.bytes.begin());
        layout_.putTarget(std::span(m.bytes.data(), m.size), plan.moved(move));
        return m;
    }

    // The track's events from its header up to `end`, every same-measure event moved: a stretch
    // at a time into the sink's room, the moved events put in place there before it goes on (a
    // sink without room takes them piece by piece). A repeat that cannot be moved ends the copy
    // where it stands.
    void copyEvents(const TrackPlan& plan, std::uint32_t end) {
        const std::vector<SameMeasureMove>& moves = plan.sameMeasures;
        const bool lastRefused = plan.lastRepeatStays;
        const std::size_t movable = lastRefused ? moves.size() - 1 : moves.size();
        const std::uint32_t last = lastRefused ? moves.back().offset : end;
        const std::uint32_t size = layout_.eventSize;
        std::uint32_t at = layout_.trackHeaderSize;
        std::size_t next = 0;  // the first move not written yet
        while (at < last) {
            const std::uint32_t nextMove = next < movable ? moves[next].offset : last;
            if (at == nextMove) {
                const MovedEvent m = moved(plan, moves[next++]);
                write(std::span(m.bytes.data(), m.size));
                at += size;
                continue;
            }
            const std::span<std::uint8_t> room = out_.room(last - at);
            if (room.empty()) {
                copySong(plan.start + at, nextMove - at);
                at = nextMove;
                continue;
            }
            // No move is cut by the stretch's end: it ends before the move it would cut.
            std::uint32_t stretch = static_cast<std::uint32_t>(room.size());
            std::size_t inside = next;
            while (inside < movable && moves[inside].offset < at + stretch) {
                if (moves[inside].offset + size > at + stretch) {
                    stretch = moves[inside].offset - at;
                    break;
                }
                ++inside;
            }
            // The song's bytes as they stand are counted as the work values count them; the moved
            // events are counted with their fix-ups.
            values_.loopCounter += stretch - static_cast<std::uint32_t>(inside - next) * size;
            std::memcpy(room.data(), song_.data() + plan.start + at, stretch);
            // Each moved event's target put over its copy where it lies.
            for (; next < inside; ++next)
                layout_.putTarget(room.subspan(moves[next].offset - at, size), plan.moved(moves[next]));
            out_.fill(stretch);
            at += stretch;
        }
    }

    // Copies a track's events up to its end-of-track event with every same-measure event moved,
    // then what follows that event up to its stored size. Each repeat is told as found and as
    // moved, the first alone where it cannot move and the song is refused there.
    void finishTrack(int track) {
        const TrackPlan& plan = planOf(track);
        begin(ConversionStep::copyToTrackEnd, track);
        status(track, TrackActivity::copying);
        const std::optional<PlanRefusal>& r = plan_.refusal;
        const bool cut = r && r->track == static_cast<std::uint32_t>(track) && r->step == PlanStep::event;
        const std::uint32_t eventsEnd = cut ? r->at : plan.eventsEnd;
        copyEvents(plan, eventsEnd);
        for (const SameMeasureMove& move : plan.sameMeasures) {
            values_.loopCounter += layout_.eventSize;
            if (refusedAt(static_cast<std::uint32_t>(track), PlanStep::sameMeasure, move.offset)) {
                events_.sameMeasureMoved(track, move.before, nullptr);
                throw Stopped{};
            }
            const SameMeasureFields moved = plan.moved(move);
            events_.sameMeasureMoved(track, move.before, &moved);
        }
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::event, eventsEnd);
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::trackTail);
        // What follows the end-of-track event up to the stored size belongs to the track: copied
        // as it stands, and counted in the size as before.
        if (plan.size > eventsEnd) write(songBytes(plan.start + eventsEnd, plan.size - eventsEnd));
        end(ConversionStep::copyToTrackEnd, track);
        status(track, TrackActivity::done);
        planner_.written(static_cast<std::uint32_t>(track));
    }

    void laBankInsertion(int track) {
        begin(ConversionStep::laBank, track);
        if (options_.bank127) {
            status(track, TrackActivity::laBank);
            writeEvents(eventsToWrite(LaBankEvents));
        }
        end(ConversionStep::laBank, track);
    }

    void restWriting(int track, std::span<const InsertedEvent> rests) {
        begin(ConversionStep::restGroup, track);
        status(track, TrackActivity::rests);
        if (!rests.empty()) {
            begin(ConversionStep::restWrite, track);
            writeEvents(rests);
            end(ConversionStep::restWrite, track);
        }
        end(ConversionStep::restGroup, track);
    }

    void openTrack(int track) {
        events_.trackOpened(track);
        status(track, TrackActivity::searching);

        readTrackSize(track);
        begin(ConversionStep::trackSizeCheck, track);
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::sizeCheck);
        end(ConversionStep::trackSizeCheck, track);
        writeTrackSize(track);
        status(track, TrackActivity::found);
        const bool setup = static_cast<std::uint32_t>(track) == plan_.setupTrack;
        const std::string memo = copyTrackHead(track, setup ? &setupPlayback_ : nullptr);
        const std::uint32_t added = planOf(track).added;
        events_.trackMemoRead(track, memo, added == 0);
        end(ConversionStep::memo, track);

        if (setup) {
            exclusiveInsertion(track);
            return;
        }
        if (added != 0) laBankInsertion(track);
        restWriting(track, added != 0 ? std::span<const InsertedEvent>(rests_) : std::span<const InsertedEvent>());
    }

    void restInsertion() {
        begin(ConversionStep::restInsertion);
        for (std::uint32_t t = 2; t <= plan_.trackCount + 1; ++t) {
            values_.passCounter = t;
            finishTrack(static_cast<int>(t - 1));
            if (t <= plan_.trackCount) openTrack(static_cast<int>(t));
        }
        end(ConversionStep::restInsertion);
    }

    // Whatever follows the last counted track, as it stands.
    void finishing() {
        begin(ConversionStep::finalCopy);
        write(song_.subspan(planner_.whole().tracksEnd));
        events_.allTracksDone(static_cast<int>(plan_.trackCount));
        end(ConversionStep::finalCopy);
    }

    const std::span<const std::uint8_t> song_;
    const std::span<const SetupImage> setups_;
    SongPlanner& planner_;
    const ConversionPlan& plan_;  // the planner's, as far as it has gone
    const SongLayout& layout_;
    const ConversionOptions& options_;
    ConversionEvents& events_;
    ByteSink& out_;
    ConversionValues& values_;

    InsertedEvents rests_;  // the rests of every other track, ending with a measure end
    std::vector<std::uint8_t> block_;  // a set-up part's block as it is made
    Playback setupPlayback_;
};

// The converted song in memory, growing as the conversion writes it.
class MemorySink final : public ByteSink {
public:
    explicit MemorySink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    void write(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    std::span<std::uint8_t> room(std::size_t most) override {
        filled_ = bytes_.size();
        bytes_.resize(filled_ + most);
        return std::span(bytes_).subspan(filled_);
    }
    void fill(std::size_t count) override { bytes_.resize(filled_ + count); }

private:
    std::vector<std::uint8_t>& bytes_;
    std::size_t filled_ = 0;
};

}  // namespace

std::optional<PlanRefusal> convert(std::span<const std::uint8_t> song, const SongLayout& layout,
                                   std::span<const SetupImage> setups, const ConversionOptions& options,
                                   ConversionEvents& events, ByteSink& out, ConversionValues& values) {
    SongPlanner planner(song, options, layout, setups);
    try {
        Conversion(song, setups, planner, options, events, out, values).run();
    } catch (const Conversion::Stopped&) {
        return planner.through(0).refusal;
    }
    return std::nullopt;
}

ConvertedSong convert(std::span<const std::uint8_t> song, const SongLayout& layout, std::span<const SetupImage> setups,
                      const ConversionOptions& options, ConversionEvents& events) {
    ConvertedSong result;
    result.bytes.reserve(song.size());
    MemorySink sink(result.bytes);
    result.refusal = convert(song, layout, setups, options, events, sink, result.values);
    return result;
}

}  // namespace noza
