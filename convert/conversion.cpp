#include "convert/conversion.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "base/number_text.h"
#include "convert/address_report.h"
#include "convert/conversion_plan.h"
#include "convert/inserted_events.h"
#include "convert/texts.h"
#include "formats/cm64_area_table.h"
#include "formats/setup_image.h"
#include "formats/event_tables.h"

namespace noza {

namespace {

using rcp::Field;

constexpr std::uint8_t tempoShownDuringMeasure = 120;

// The lines of a same-measure repeat: as it is found (its measure number and offset address),
// then where it moves to.
constexpr FormLine sameMeasureLines[] = {{&text::sameMeasureGroup},        {&text::sameMeasureStart},
                                         {&text::tagNumber, true},         {&text::tagOffsetAddress, true},
                                         {&text::tagNumber, true},         {&text::tagOffsetAddress, true},
                                         {&text::stepEnd}};
constexpr LogForm sameMeasureFound{std::span(sameMeasureLines).first(4)};
constexpr LogForm sameMeasureMoved{sameMeasureLines};

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s += p;
    return s;
}

// Carries a plan out, a track at a time as the planner plans it: the song's bytes into the
// WorkFile with what the plan puts in front of each track, every step logged and reported as it
// is taken. It decides nothing: where the plan refuses the song, the step that finds the fault
// raises the refusal.
class Conversion {
public:
    Conversion(CheckedFiles& checked, SongPlanner& planner, const ConversionOptions& options, RunFiles& files,
               Progress& progress, Diagnostics& diagnostics)
        : checked_(checked), names_(checked.names), song_(checked.songBytes), planner_(planner),
          plan_(planner.through(0)), layout_(*plan_.layout),
          options_(options), files_(files), progress_(progress), diagnostics_(diagnostics) {}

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
    // Raises the plan's refusal when it is found at this step. Every refusal concerns the song.
    void stopIfRefused(std::uint32_t track, PlanStep step, std::uint32_t at = 0) const {
        if (refusedAt(track, step, at)) raise(plan_.refusal->code, names_.rcpName);
    }

    // Bytes of the song, which the plan has found there.
    std::span<const std::uint8_t> songBytes(std::uint32_t offset, std::uint32_t count) const {
        return std::span<const std::uint8_t>(song_).subspan(offset, count);
    }
    // Bytes of the song into the WorkFile as they stand, counted as the work values count them.
    void copySong(std::uint32_t offset, std::uint32_t count) {
        diagnostics_.loopCounter += count;
        work_->write(songBytes(offset, count));
    }
    // Inserted events in the song's own event bytes.
    void writeEvents(std::span<const InsertedEvent> events) { work_->write(eventBytes(events, layout_)); }
    void writeEvent(const InsertedEvent& e) { writeEvents(std::span(&e, 1)); }
    // Records in RCP 2.0's form, as the tables keep them.
    void writeEvents(std::span<const RcpEvent> records) { writeEvents(insertedEvents(records)); }
    void writeEvent(const RcpEvent& record) { writeEvents(std::span(&record, 1)); }

    void log(std::string_view text, std::string_view value = {}) { progress_.logLine(text, value); }
    void stepEnd() { log(text::stepEnd); }
    void status(int track, TrackActivity activity) { progress_.trackActivity(track, activity); }

    // ---- header pass ---------------------------------------------------------------------

    void copyHeaderPart(std::string_view startLine, HeaderPart part) {
        log(startLine);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(part));
        const Field field = headerField(layout_, part);
        copySong(field.offset, field.width);
        stepEnd();
    }

    // A header field's part as it stands.
    void copyHeaderField(HeaderPart part) {
        const Field field = headerField(layout_, part);
        copySong(field.offset, field.width);
    }

    void openFiles() {
        log(text::rcpOpenStart);
        log(text::tagOpenFile, names_.rcpName);
        stepEnd();
        if (!options_.cm64Reset) {
            log(text::cm6OpenStart);
            log(text::tagOpenFile, names_.cm6Name);
            stepEnd();
        }
        log(text::workOpenStart);
        log(text::tagOpenFile, names_.workName);
        work_ = files_.create(names_.workName);
        stepEnd();
    }

    void headerPass() {
        log(text::conversionGroup);
        openFiles();
        log("");
        log(text::waitingMessage);
        log("");
        progress_.conversionMessage(text::waitingMessage);
        log(text::rcpReadStart);
        log(text::tagReadFile, names_.rcpName);
        if (!options_.cm64Reset) {
            log(text::cm6ReadStart);
            log(text::tagReadFile, names_.cm6Name);
        }
        log(text::workWriteStart);
        log(text::tagWriteFile, names_.workName);

        diagnostics_.loopCounter = 0;
        copyHeaderPart(text::copyToTitleStart, HeaderPart::beforeTitle);

        log(text::titleStart);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::title));
        copyHeaderField(HeaderPart::title);
        progress_.songTitle(plan_.title);
        log(text::tagTitle, plan_.title);
        stepEnd();

        // The stretch ends with the low byte of the timebase, which paces the inserted measure.
        copyHeaderPart(text::copyToTempoStart, HeaderPart::beforeTempo);
        log(text::tempoStart);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::tempo));
        copyHeaderField(HeaderPart::tempo);
        log(text::tagTempo, hexAtLeast(plan_.tempo, 2));
        stepEnd();

        copyHeaderPart(text::copyToFileNameStart, HeaderPart::beforeCm6Name);
        // The CM6 file now travels inside the song: the sequencer must not look for it.
        log(text::fileNameBlankingStart);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::cm6Name));
        const std::uint32_t blanked = headerField(layout_, HeaderPart::cm6Name).width;
        diagnostics_.loopCounter += blanked;
        for (std::uint32_t i = 0; i < blanked; ++i) work_->writeByte(0x00);
        stepEnd();

        log(text::trackCountGroup);
        copyHeaderPart(text::copyToTrackCountStart, HeaderPart::beforeTrackCount);
        log(text::trackCountStart);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::trackCount));
        // Not counted, as the loop counter of the dump always did.
        diagnostics_.trackCount = plan_.trackCount;
        log(text::tagTotalTrack, hexAtLeast(plan_.trackCount, 2));
        const Field trackCount = headerField(layout_, HeaderPart::trackCount);
        work_->write(songBytes(trackCount.offset, trackCount.width));
        stepEnd();
    }

    // ---- track walk and track heads --------------------------------------------------------

    // A track is planned when the conversion first comes to it.
    const TrackPlan& planOf(int track) const {
        planner_.through(static_cast<std::uint32_t>(track));
        return plan_.tracks[static_cast<std::size_t>(track - 1)];
    }
    // A track size as the log shows it: four digits, and more where a 32-bit size needs them.
    std::string sizeText(std::uint32_t size) const { return hexAtLeast(size, 4); }

    void readTrackSize(int track) {
        log(text::trackSizeStart);
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::trackSize);
        diagnostics_.loopCounter += layout_.trackSize.width;
        const std::uint32_t size = planOf(track).size;
        log(text::tagDataSize, sizeText(size));
        progress_.trackSizeBefore(track, size);
    }

    void writeTrackSize(int track) {
        const TrackPlan& plan = planOf(track);
        const std::uint32_t newSize = plan.size + plan.added;
        diagnostics_.lastSizeLow = newSize & 0xFF;
        diagnostics_.lastSizeHigh = newSize >> 8;
        std::vector<std::uint8_t> field(layout_.trackSize.width);
        SongLayout::putNumber(field, {0, layout_.trackSize.width}, newSize);
        work_->write(field);
        log(text::tagDataSize, sizeText(newSize));
        progress_.trackSizeAfter(track, newSize);
        stepEnd();
        diagnostics_.insertedBytes = plan.added;
    }

    using Playback = std::vector<std::uint8_t>;

    // The rest of a track header: what stands before the memo (six bytes), then the memo.
    // `playback`, when given, takes the place of the track's own channel, key shift, step shift
    // and mode. Returns the memo.
    std::string copyTrackHead(int track, const Playback* playback = nullptr) {
        const std::uint32_t start = planOf(track).start;
        const Field size = layout_.trackSize, own = layout_.trackPlayback, memo = layout_.trackMemo;
        log(text::copyToMemoStart);
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::trackHead);
        copySong(start + size.end(), own.offset - size.end());
        if (playback) {
            diagnostics_.loopCounter += own.width;
            work_->write(*playback);
        } else {
            copySong(start + own.offset, own.width);
        }
        copySong(start + own.end(), memo.offset - own.end());
        stepEnd();
        log(text::memoStart);
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::trackMemo);
        copySong(start + memo.offset, memo.width);
        copySong(start + memo.end(), layout_.trackHeaderSize - memo.end());
        const std::span<const std::uint8_t> text = songBytes(start + memo.offset, memo.width);
        const std::string memoText(text.begin(), text.end());
        log(text::tagTrackMemo, memoText);
        return memoText;
    }

    // Track 1 cannot hold the inserted measure: the last empty track is to carry what sets the
    // modules up.
    void setupTrackChosen() {
        log(text::setupTrackSearchStart);
        stopIfRefused(1, PlanStep::setupTrackSearch);
        log(text::tagExclusiveTrack, std::to_string(plan_.setupTrack));
        stepEnd();
        progress_.setupTrackChosen(static_cast<int>(plan_.setupTrack));
    }

    void trackWalk() {
        progress_.trackOpened(1);
        status(1, TrackActivity::searching);
        log(text::copyToTrackDataStart);
        stopIfRefused(0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::beforeTracks));
        const Field beforeTracks = headerField(layout_, HeaderPart::beforeTracks);
        copySong(beforeTracks.offset, beforeTracks.width);
        stepEnd();
        log(joined({text::tagTrack, "1"}));
        status(1, TrackActivity::found);

        diagnostics_.measureUnits = plan_.measure.measureUnits;
        rests_ = restMeasure(plan_.measure.measureSteps, layout_);

        readTrackSize(1);
        diagnostics_.track1Size = planOf(1).size;
        if (plan_.setupTrack != 1) setupTrackChosen();
        stopIfRefused(1, PlanStep::sizeCheck);
        writeTrackSize(1);
        const std::string memo = copyTrackHead(1);
        // The set-up goes out on track 1's port and channel, and is never muted.
        const std::span<const std::uint8_t> playback =
            songBytes(planOf(1).start + layout_.trackPlayback.offset, layout_.trackPlayback.width);
        setupPlayback_.assign(playback.begin(), playback.end());
        setupPlayback_.back() &= static_cast<std::uint8_t>(~layout_.trackMuteBit);
        progress_.trackMemo(1, memo, false);
        stepEnd();
    }

    // ---- the inserted measure --------------------------------------------------------------

    void pseudoTempo() {
        log(text::pseudoTempoStart);
        status(1, TrackActivity::tempo);
        stopIfRefused(1, PlanStep::pseudoTempo);
        const std::uint32_t ratio = plan_.pace.ratio;
        writeEvent(tempoChange(ratio));
        log(text::tagWriteTempo, hexAtLeast(ratio, 2));
        log(text::tagTempo, hex2(tempoShownDuringMeasure));
        stepEnd();
    }

    void normalTempo() {
        log(text::normalTempoStart);
        status(1, TrackActivity::tempo);
        writeEvent(tempoChange(normalTempoRatio));
        log(text::tagWriteTempo, hex2(normalTempoRatio));
        log(text::tagTempo, hexAtLeast(plan_.tempo, 2));
        stepEnd();
    }

    // Every addressed area of the CM6 file as its exclusive block, in the order of the area
    // table; the areas the module does not take are passed over.
    void embedCm6File(int track) {
        status(track, TrackActivity::cm6);
        if (options_.addressReport)
            addressReport_.emplace(files_, names_.rcpDirectory + std::string(addressReportFileName), progress_);
        const std::span<const std::uint8_t> cm6(checked_.cm6Bytes);
        std::uint32_t position = 0;
        for (const Cm64AreaRow& row : cm6Image.areas) {
            if (addressReport_) addressReport_->addRow(row, position);
            const std::uint32_t length = row.lengthValue();
            diagnostics_.rowByteCount = length;
            if (row.isEnd()) break;
            log(joined({text::tagAddress, row.addressHigh, row.addressMiddle, row.addressLow, text::addressClose}),
                row.memo);
            if (!row.isNotSent()) {
                diagnostics_.rowDataEvents = (length + 1) / 2;
                writeEvents(pacedCm6Block(row, cm6.subspan(position, length), plan_.pace));
            }
            position += length;
        }
    }

    // The set-up measure; in track 1 also the LA bank and the normal tempo, which an empty
    // track that carries it leaves to track 1.
    void exclusiveInsertion(int track) {
        const bool inTrack1 = track == 1;
        log(text::exclusiveStart);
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
        if (!options_.cm64Reset) embedCm6File(track);
        writeEvent(padNote(plan_.pace));
        if (inTrack1) normalTempo();
        writeEvent(measureEndEvent);
        stepEnd();
        if (addressReport_) addressReport_->close();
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

    void writeMoved(const TrackPlan& plan, const SameMeasureMove& move) {
        const MovedEvent m = moved(plan, move);
        for (std::size_t i = 0; i < m.size; ++i) work_->writeByte(m.bytes[i]);
    }

    // The track's events from its header up to `end`, every same-measure event moved: a stretch
    // at a time into the WorkFile's buffer, the moved events put in place there before it goes
    // out (a file without a buffer takes them piece by piece). A repeat that cannot be moved
    // ends the copy where it stands.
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
                writeMoved(plan, moves[next++]);
                at += size;
                continue;
            }
            const std::span<std::uint8_t> room = work_->room(last - at);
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
            diagnostics_.loopCounter += stretch - static_cast<std::uint32_t>(inside - next) * size;
            std::memcpy(room.data(), song_.data() + plan.start + at, stretch);
            // Each moved event's target put over its copy where it lies.
            for (; next < inside; ++next)
                layout_.putTarget(room.subspan(moves[next].offset - at, size), plan.moved(moves[next]));
            work_->fill(stretch);
            at += stretch;
        }
    }

    // A measure of the track moved one measure on and past what the track gained: the repeat as
    // found and as moved, the lines of the first alone when it is refused there.
    void sameMeasureFixup(int track, const TrackPlan& plan, const SameMeasureMove& move) {
        const SameMeasureFields moved = plan.moved(move);
        const HexText hex[] = {HexText::of(move.before.measureNumber, 4), HexText::of(move.before.offsetAddress, 4),
                               HexText::of(moved.measureNumber, 4), HexText::of(moved.offsetAddress, 4)};
        const std::string_view values[] = {hex[0], hex[1], hex[2], hex[3]};
        if (refusedAt(static_cast<std::uint32_t>(track), PlanStep::sameMeasure, move.offset)) {
            progress_.logForm(sameMeasureFound, std::span(values).first(2));
            raise(plan_.refusal->code, names_.rcpName);
        }
        progress_.logForm(sameMeasureMoved, values);
    }

    // Copies a track's events up to its end-of-track event with every same-measure event moved,
    // then what follows that event up to its stored size.
    void finishTrack(int track) {
        const TrackPlan& plan = planOf(track);
        log(text::copyToTrackEndStart);
        status(track, TrackActivity::copying);
        const std::optional<PlanRefusal>& r = plan_.refusal;
        const bool cut = r && r->track == static_cast<std::uint32_t>(track) && r->step == PlanStep::event;
        const std::uint32_t end = cut ? r->at : plan.eventsEnd;
        copyEvents(plan, end);
        for (const SameMeasureMove& move : plan.sameMeasures) {
            diagnostics_.loopCounter += layout_.eventSize;
            sameMeasureFixup(track, plan, move);
        }
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::event, end);
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::trackTail);
        // What follows the end-of-track event up to the stored size belongs to the track: copied
        // as it stands, and counted in the size as before.
        if (plan.size > end) work_->write(songBytes(plan.start + end, plan.size - end));
        stepEnd();
        status(track, TrackActivity::done);
        planner_.written(static_cast<std::uint32_t>(track));
    }

    void laBankInsertion(int track) {
        log(text::laBankGroup);
        log(text::laBankStart);
        if (options_.bank127) {
            status(track, TrackActivity::laBank);
            writeEvents(eventsToWrite(LaBankEvents));
        }
        stepEnd();
    }

    void restWriting(int track, std::span<const InsertedEvent> rests) {
        log(text::restGroup);
        status(track, TrackActivity::rests);
        if (rests.empty()) return;
        log(text::restWriteStart);
        writeEvents(rests);
        stepEnd();
    }

    void openTrack(int track) {
        log(joined({text::tagTrack, " ", std::to_string(track), " "}));
        progress_.trackOpened(track);
        status(track, TrackActivity::searching);

        readTrackSize(track);
        log(text::trackSizeCheckStart);
        stopIfRefused(static_cast<std::uint32_t>(track), PlanStep::sizeCheck);
        stepEnd();
        writeTrackSize(track);
        status(track, TrackActivity::found);
        const bool setup = static_cast<std::uint32_t>(track) == plan_.setupTrack;
        const std::string memo = copyTrackHead(track, setup ? &setupPlayback_ : nullptr);
        const std::uint32_t added = planOf(track).added;
        progress_.trackMemo(track, memo, added == 0);
        stepEnd();

        if (setup) {
            exclusiveInsertion(track);
            return;
        }
        if (added != 0) laBankInsertion(track);
        restWriting(track, added != 0 ? std::span<const InsertedEvent>(rests_) : std::span<const InsertedEvent>());
    }

    void restInsertion() {
        log(text::restInsertionGroup);
        for (std::uint32_t t = 2; t <= plan_.trackCount + 1; ++t) {
            diagnostics_.passCounter = t;
            finishTrack(static_cast<int>(t - 1));
            if (t <= plan_.trackCount) openTrack(static_cast<int>(t));
        }
    }

    // ---- finishing -----------------------------------------------------------------------------

    void closeFiles() {
        log(text::workCloseStart);
        log(text::tagCloseFile, names_.workName);
        work_->close();
        if (checked_.cm6) {
            log(text::cm6CloseStart);
            log(text::tagCloseFile, names_.cm6Name);
            checked_.cm6->close();
        }
        stepEnd();
        log(text::rcpCloseStart);
        log(text::tagCloseFile, names_.rcpName);
        checked_.song->close();
        stepEnd();
        // The converted song is complete: it stays, also if a rename fails.
        files_.handOver();
    }

    void putResultInPlace() {
        const std::string& oldName = names_.oldName;

        log(text::renameSourceStart);
        log(text::tagRenameFile, joined({names_.rcpName, text::renameAs, oldName}));
        progress_.songRenaming(names_.rcpDirectory, names_.rcpName, oldName);
        files_.keepAsOld(names_.rcpName, oldName);
        stepEnd();

        log(text::renameWorkStart);
        log(text::tagRenameFile, joined({names_.workName, text::renameAs, names_.rcpName}));
        progress_.workFileRenaming(names_.rcpDirectory, names_.workName, names_.rcpName);
        files_.replaceSong(names_.workName, names_.rcpName);
        stepEnd();
    }

    // Whatever follows the last counted track, as it stands: the rest of the bytes read, then
    // the rest of the song's file.
    void finishing() {
        log(text::finalCopyStart);
        work_->write(song_.subspan(planner_.whole().tracksEnd));
        InputFile& song = *checked_.song;
        for (std::span<const std::uint8_t> ahead = song.readAhead(); !ahead.empty(); ahead = song.readAhead()) {
            work_->write(ahead);
            song.skip(ahead.size());
        }
        progress_.allTracksDone(static_cast<int>(plan_.trackCount));
        for (int i = 0; i < 4; ++i) stepEnd();
        closeFiles();
        if (options_.keepWorkFile) {
            progress_.workFileKept(text::workFileKeptLine);
            log(text::workFileKeptLine);
        } else {
            putResultInPlace();
        }
        log("");
        log(text::normalEndLine);
    }

    CheckedFiles& checked_;
    const FileNames& names_;
    const std::span<const std::uint8_t> song_;
    SongPlanner& planner_;
    const ConversionPlan& plan_;  // the planner's, as far as it has gone
    const SongLayout& layout_;
    const ConversionOptions& options_;
    RunFiles& files_;
    Progress& progress_;
    Diagnostics& diagnostics_;

    std::unique_ptr<OutputFile> work_;
    std::optional<AddressReport> addressReport_;

    InsertedEvents rests_;  // the rests of every other track, ending with a measure end
    Playback setupPlayback_;
};

}  // namespace

void convertSong(CheckedFiles& checked, const ConversionOptions& options, RunFiles& files, Progress& progress,
                 Diagnostics& diagnostics) {
    SongPlanner planner(checked.songBytes, options, *checked.layout);
    Conversion(checked, planner, options, files, progress, diagnostics).run();
}

}  // namespace noza
