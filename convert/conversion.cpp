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
#include "convert/inserted_events.h"
#include "convert/texts.h"
#include "formats/cm64_area_table.h"
#include "formats/event_tables.h"
#include "formats/track_scan.h"

namespace noza {

namespace {

using namespace rcp;

constexpr std::uint32_t fullTrackSize = 0xFFFF;
constexpr std::uint8_t tempoShownDuringMeasure = 120;

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s += p;
    return s;
}

class Conversion {
public:
    Conversion(CheckedFiles& checked, const ConversionOptions& options, RunFiles& files, Progress& progress,
               Diagnostics& diagnostics)
        : checked_(checked), names_(checked.names), options_(options), files_(files), progress_(progress),
          diagnostics_(diagnostics) {}

    void run() {
        headerPass();
        trackWalk();
        if (setupTrack_ == 0) {
            pseudoTempo();
            exclusiveInsertion(1);
        } else {
            tempoMeasure();
        }
        restInsertion();
        finishing();
    }

private:
    // ---- reading and writing -------------------------------------------------------------

    // Every refusal of the conversion concerns the song.
    [[noreturn]] void refuse(ErrorCode code) const { raise(code, names_.rcpName); }

    // A byte of the song: a song that ends before its last track is done is refused rather
    // than converted into a broken file.
    std::uint8_t sourceByte() {
        std::optional<std::uint8_t> b = source_->readByte();
        if (!b) refuse(errorCode::sourceEndsInsideTrack);
        ++diagnostics_.loopCounter;
        return *b;
    }
    std::uint8_t copyByte() {
        std::uint8_t b = sourceByte();
        work_->writeByte(b);
        return b;
    }
    void copyBytes(std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) copyByte();
    }
    // A byte of the current track's events: its stored size says where the track ends, and an
    // event that runs past it is refused like a song that ends early.
    void takeFromTrack(std::uint32_t count) {
        if (count > trackLeft_) refuse(errorCode::sourceEndsInsideTrack);
        trackLeft_ -= count;
    }
    RcpEvent readEvent() {
        RcpEvent e;
        e.command = sourceByte();
        e.step = sourceByte();
        e.gate = sourceByte();
        e.velocity = sourceByte();
        return e;
    }
    void writeEvent(const RcpEvent& e) {
        const char bytes[] = {static_cast<char>(e.command), static_cast<char>(e.step), static_cast<char>(e.gate),
                              static_cast<char>(e.velocity)};
        work_->write(std::string_view(bytes, sizeof bytes));
    }
    void writeEvents(std::span<const RcpEvent> events) {
        for (const RcpEvent& e : events) writeEvent(e);
    }
    std::uint8_t cm6Byte() {
        // The input checks made sure the file holds every area; one that shrank since cannot
        // fill its blocks.
        std::optional<std::uint8_t> b = cm6_->readByte();
        if (!b) raise(errorCode::notACm6File, names_.cm6Name);
        ++cm6BytesRead_;
        return *b;
    }

    void log(std::string_view text, std::string_view value = {}) { progress_.logLine(text, value); }
    void stepEnd() { log(text::stepEnd); }
    void status(int track, TrackActivity activity) { progress_.trackActivity(track, activity); }

    // ---- header pass ---------------------------------------------------------------------

    // A header byte, or its replacement, into the WorkFile; a song that ends inside its header
    // is refused like one that ends inside a track.
    std::uint8_t copyHeaderByte(std::optional<std::uint8_t> replacement = std::nullopt) {
        const std::uint8_t b = sourceByte();
        work_->writeByte(replacement.value_or(b));
        return b;
    }
    // Returns the last byte of the stretch.
    std::uint8_t copyHeaderStretch(std::string_view startLine, Field field) {
        log(startLine);
        std::uint8_t last = 0;
        for (std::uint32_t i = 0; i < field.width; ++i) last = copyHeaderByte();
        stepEnd();
        return last;
    }
    static Field between(Field before, Field after) { return {before.end(), after.offset - before.end()}; }

    // The files the input checks read, from their start: the song converted is the song checked,
    // whatever has happened to its name since.
    static std::unique_ptr<InputFile> reopened(std::unique_ptr<InputFile>& checked) {
        std::unique_ptr<InputFile> file = checked->fromStart();
        checked.reset();
        return file;
    }

    void openFiles() {
        log(text::rcpOpenStart);
        log(text::tagOpenFile, names_.rcpName);
        source_ = reopened(checked_.song);
        stepEnd();
        if (!options_.cm64Reset) {
            log(text::cm6OpenStart);
            log(text::tagOpenFile, names_.cm6Name);
            cm6_ = reopened(checked_.cm6);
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
        copyHeaderStretch(text::copyToTitleStart, Field{0, title.offset});

        log(text::titleStart);
        for (std::uint32_t i = 0; i < title.width; ++i) title_ += static_cast<char>(copyHeaderByte());
        progress_.songTitle(title_);
        log(text::tagTitle, title_);
        stepEnd();

        // The stretch ends with the low byte of the timebase, which paces the inserted measure.
        timebaseLow_ = copyHeaderStretch(text::copyToTempoStart, between(title, tempo));
        log(text::tempoStart);
        tempo_ = copyHeaderByte();
        log(text::tagTempo, hex2(tempo_));
        stepEnd();

        copyHeaderStretch(text::copyToFileNameStart, between(tempo, cm6FileName));
        // The CM6 file now travels inside the song: the sequencer must not look for it.
        log(text::fileNameBlankingStart);
        for (std::uint32_t i = 0; i < cm6FileName.width; ++i) copyHeaderByte(0x00);
        stepEnd();

        log(text::trackCountGroup);
        copyHeaderStretch(text::copyToTrackCountStart, between(cm6FileName, trackCount));
        log(text::trackCountStart);
        // Read without counting it, as the loop counter of the dump always did.
        const std::optional<std::uint8_t> countByte = source_->readByte();
        if (!countByte) refuse(errorCode::sourceEndsInsideTrack);
        trackCount_ = trackCountFromByte(*countByte);
        diagnostics_.trackCount = trackCount_;
        log(text::tagTotalTrack, hex2(static_cast<std::uint8_t>(trackCount_)));
        work_->writeByte(*countByte);
        stepEnd();
    }

    // ---- track walk and track heads --------------------------------------------------------

    std::uint32_t readTrackSize(int track) {
        log(text::trackSizeStart);
        const std::uint32_t low = sourceByte();
        const std::uint32_t size = sourceByte() * 256u + low;
        log(text::tagDataSize, hex4(size));
        progress_.trackSizeBefore(track, size);
        trackLeft_ = size > trackEventsOffset ? size - trackEventsOffset : 0;
        return size;
    }

    // The 16-bit size field must hold the size with the bytes put in front of the events.
    static bool fits(std::uint32_t size, std::uint32_t added) { return size + added <= fullTrackSize; }
    void checkFits(std::uint32_t size, std::uint32_t added) const {
        if (!fits(size, added)) refuse(errorCode::valueTooLarge);
    }

    void writeTrackSize(int track, std::uint32_t size, std::uint32_t added) {
        const std::uint32_t newSize = size + added;
        diagnostics_.lastSizeLow = newSize & 0xFF;
        diagnostics_.lastSizeHigh = newSize >> 8;
        work_->writeByte(static_cast<std::uint8_t>(newSize & 0xFF));
        work_->writeByte(static_cast<std::uint8_t>(newSize >> 8));
        log(text::tagDataSize, hex4(newSize));
        progress_.trackSizeAfter(track, newSize);
        stepEnd();
        insertedBytes_ = added;
        diagnostics_.insertedBytes = added;
    }

    using Playback = std::array<std::uint8_t, trackPlayback.width>;
    struct TrackHead {
        Playback playback{};
        std::string memo;
    };

    // The rest of a track header: six bytes, then the memo. `playback`, when given, takes the
    // place of the track's own channel, key shift, step shift and mode.
    TrackHead copyTrackHead(const Playback* playback = nullptr) {
        TrackHead head;
        log(text::copyToMemoStart);
        copyBytes(trackPlayback.offset - trackSize.end());
        for (std::uint32_t i = 0; i < trackPlayback.width; ++i) {
            head.playback[i] = sourceByte();
            work_->writeByte(playback ? (*playback)[i] : head.playback[i]);
        }
        stepEnd();
        log(text::memoStart);
        for (std::uint32_t i = 0; i < trackMemo.width; ++i) head.memo += static_cast<char>(copyByte());
        log(text::tagTrackMemo, head.memo);
        return head;
    }

    // Track 1 cannot hold the inserted measure: the last empty track is to carry what sets the
    // modules up. The song is read once more for it, since its tracks come after track 1.
    void chooseSetupTrack() {
        log(text::setupTrackSearchStart);
        const TrackWalk walk = trackStarts(*source_->fromStart(), 1);
        const std::optional<std::uint32_t> track = lastEmptyTrack(walk.tracks);
        // A song cut short is refused as such, not as one too big for its empty tracks.
        if (!walk.wholeSong) refuse(errorCode::sourceEndsInsideTrack);
        if (!track) refuse(errorCode::valueTooLarge);
        setupTrack_ = *track;
        log(text::tagExclusiveTrack, std::to_string(*track));
        stepEnd();
        progress_.setupTrackChosen(static_cast<int>(*track));
    }

    void trackWalk() {
        progress_.trackOpened(1);
        status(1, TrackActivity::searching);
        log(text::copyToTrackDataStart);
        timebase_ = timebaseFromBytes(timebaseLow_, copyByte());
        copyBytes(headerSize - timebaseHigh.end());
        stepEnd();
        log(joined({text::tagTrack, "1"}));
        status(1, TrackActivity::found);

        const InsertedMeasureSize measure = insertedMeasureSize(options_);
        measureUnits_ = measure.measureUnits;
        diagnostics_.measureUnits = measureUnits_;
        rests_ = restEvents(measureUnits_ * options_.exclusiveStep);
        restMeasureBytes_ = static_cast<std::uint32_t>(rests_.size()) * eventSize + laBankBytes(options_);

        const std::uint32_t size = readTrackSize(1);
        diagnostics_.track1Size = size;
        std::uint32_t added = measure.insertedBytes;
        if (!fits(size, added)) {
            chooseSetupTrack();
            // The rests' measure end follows the two tempo events.
            added = restMeasureBytes_ + 2 * eventSize;
        }
        checkFits(size, added);
        writeTrackSize(1, size, added);
        const TrackHead head = copyTrackHead();
        // The set-up goes out on track 1's port and channel, and is never muted.
        setupPlayback_ = head.playback;
        setupPlayback_.back() &= static_cast<std::uint8_t>(~trackMuteBit);
        progress_.trackMemo(1, head.memo, false);
        stepEnd();
    }

    // ---- the inserted measure --------------------------------------------------------------

    void pseudoTempo() {
        log(text::pseudoTempoStart);
        status(1, TrackActivity::tempo);
        if (tempo_ == 0) refuse(errorCode::tempoZero);
        const std::uint8_t ratio = pseudoTempoValue(tempo_, timebase_);
        writeEvent(tempoEvent(ratio));
        log(text::tagWriteTempo, hex2(ratio));
        log(text::tagTempo, hex2(tempoShownDuringMeasure));
        stepEnd();
    }

    void normalTempo() {
        log(text::normalTempoStart);
        status(1, TrackActivity::tempo);
        writeEvent(tempoEvent(normalTempoRatio));
        log(text::tagWriteTempo, hex2(normalTempoRatio));
        log(text::tagTempo, hex2(tempo_));
        stepEnd();
    }

    // Every addressed area of the CM6 file as its exclusive block, in the order of the area
    // table; the areas the module does not take are read past.
    void embedCm6File(int track) {
        status(track, TrackActivity::cm6);
        if (options_.addressReport)
            addressReport_.emplace(files_, names_.rcpDirectory + std::string(addressReportFileName), progress_);
        std::vector<std::uint8_t> area;
        for (const Cm64AreaRow& row : Cm64AreaTable) {
            if (addressReport_) addressReport_->addRow(row, cm6BytesRead_);
            const std::uint32_t length = row.lengthValue();
            diagnostics_.rowByteCount = length;
            if (row.isEnd()) break;
            log(joined({text::tagAddress, row.addressHigh, row.addressMiddle, row.addressLow, text::addressClose}),
                row.memo);
            area.clear();
            for (std::uint32_t i = 0; i < length; ++i) area.push_back(cm6Byte());
            if (!row.isNotSent()) {
                diagnostics_.rowDataEvents = (length + 1) / 2;
                writeEvents(cm6Block(row, area, options_.exclusiveStep));
            }
        }
    }

    // The set-up measure; in track 1 also the LA bank and the normal tempo, which an empty
    // track that carries it leaves to track 1.
    void exclusiveInsertion(int track) {
        const bool inTrack1 = track == 1;
        log(text::exclusiveStart);
        if (options_.gsSetup) {
            status(track, TrackActivity::gsSetup);
            writeEvents(eventsToWrite(GsSetupEvents));
        }
        if (options_.cm64Reset) {
            status(track, TrackActivity::cm64Reset);
            writeEvents(eventsToWrite(Cm64ResetEvents));
        }
        if (options_.bank127 && inTrack1) {
            status(track, TrackActivity::laBank);
            writeEvents(eventsToWrite(LaBankEvents));
        }
        if (!options_.cm64Reset) embedCm6File(track);
        writeEvent(padNote(options_.exclusiveStep));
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
        restWriting(1, std::span<const RcpEvent>(rests_).first(rests_.size() - 1));
        normalTempo();
        writeEvent(measureEndEvent);
    }

    // ---- rest insertion ----------------------------------------------------------------------

    // Every measure of the track moved one measure on and `insertedBytes_` bytes further.
    void sameMeasureFixup(const RcpEvent& event) {
        log(text::sameMeasureGroup);
        log(text::sameMeasureStart);
        const SameMeasureFields old = sameMeasureFields(event);
        log(text::tagNumber, hex4(old.measureNumber));
        log(text::tagOffsetAddress, hex4(old.offsetAddress));
        const std::optional<RcpEvent> moved = movedSameMeasure(event, insertedBytes_);
        if (!moved) refuse(errorCode::valueTooLarge);
        writeEvent(*moved);
        const SameMeasureFields written = sameMeasureFields(*moved);
        log(text::tagNumber, hex4(written.measureNumber));
        log(text::tagOffsetAddress, hex4(written.offsetAddress));
        stepEnd();
    }

    // The events that need no edit, as many as the read-ahead holds whole, straight into the
    // WorkFile: every event's first byte is still looked at.
    void copyPlainEvents() {
        const std::span<const std::uint8_t> ahead = source_->readAhead();
        const std::size_t plain = plainEventBytes(ahead.first(std::min<std::size_t>(ahead.size(), trackLeft_)));
        work_->write(ahead.first(plain));
        source_->skip(plain);
        trackLeft_ -= static_cast<std::uint32_t>(plain);
        diagnostics_.loopCounter += static_cast<std::int64_t>(plain);
    }

    // What follows the end-of-track event up to the stored size belongs to the track: copied as
    // it stands, and counted in the size as before.
    void copyTrackTail() {
        while (trackLeft_ > 0) {
            const std::span<const std::uint8_t> ahead = source_->readAhead();
            if (ahead.empty()) refuse(errorCode::sourceEndsInsideTrack);
            const std::size_t taken = std::min<std::size_t>(ahead.size(), trackLeft_);
            work_->write(ahead.first(taken));
            source_->skip(taken);
            trackLeft_ -= static_cast<std::uint32_t>(taken);
        }
    }

    // Copies the rest of a track event by event up to its end-of-track event, then the rest of
    // its stored size.
    void finishTrack(int track) {
        log(text::copyToTrackEndStart);
        status(track, TrackActivity::copying);
        while (true) {
            copyPlainEvents();
            takeFromTrack(eventSize);
            const RcpEvent e = readEvent();
            if (e.command == eventCode::sameMeasure) {
                sameMeasureFixup(e);
                continue;
            }
            writeEvent(e);
            if (e.command == eventCode::endOfTrack) break;
        }
        copyTrackTail();
        stepEnd();
        status(track, TrackActivity::done);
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

    void restWriting(int track, std::span<const RcpEvent> rests) {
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

        const std::uint32_t size = readTrackSize(track);
        log(text::trackSizeCheckStart);
        const bool empty = size == emptyTrackSize;
        const bool setup = static_cast<std::uint32_t>(track) == setupTrack_;
        // The song was found to hold this track empty. A song in which it holds something now,
        // by its size here or by an event before its end below, has changed since: it is refused
        // rather than given the set-up in front of events that belong elsewhere.
        if (setup && !empty) refuse(errorCode::valueTooLarge);
        const std::uint32_t added = setup ? setupMeasureBytes(options_) : empty ? 0 : restMeasureBytes_;
        checkFits(size, added);
        stepEnd();
        writeTrackSize(track, size, added);
        status(track, TrackActivity::found);
        const TrackHead head = copyTrackHead(setup ? &setupPlayback_ : nullptr);
        progress_.trackMemo(track, head.memo, added == 0);
        stepEnd();

        if (setup) {
            exclusiveInsertion(track);
            const std::span<const std::uint8_t> ahead = source_->readAhead();
            if (!ahead.empty() && ahead.front() != eventCode::endOfTrack) refuse(errorCode::valueTooLarge);
            return;
        }
        if (added != 0) laBankInsertion(track);
        restWriting(track, added != 0 ? std::span<const RcpEvent>(rests_) : std::span<const RcpEvent>());
    }

    void restInsertion() {
        log(text::restInsertionGroup);
        for (std::uint32_t t = 2; t <= trackCount_ + 1; ++t) {
            diagnostics_.passCounter = t;
            finishTrack(static_cast<int>(t - 1));
            if (t <= trackCount_) openTrack(static_cast<int>(t));
        }
    }

    // ---- finishing -----------------------------------------------------------------------------

    void closeFiles() {
        log(text::workCloseStart);
        log(text::tagCloseFile, names_.workName);
        work_->close();
        if (cm6_) {
            log(text::cm6CloseStart);
            log(text::tagCloseFile, names_.cm6Name);
            cm6_->close();
        }
        stepEnd();
        log(text::rcpCloseStart);
        log(text::tagCloseFile, names_.rcpName);
        source_->close();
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

    void finishing() {
        log(text::finalCopyStart);
        for (std::span<const std::uint8_t> ahead = source_->readAhead(); !ahead.empty(); ahead = source_->readAhead()) {
            work_->write(ahead);
            source_->skip(ahead.size());
        }
        progress_.allTracksDone(static_cast<int>(trackCount_));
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
    const ConversionOptions& options_;
    RunFiles& files_;
    Progress& progress_;
    Diagnostics& diagnostics_;

    std::unique_ptr<InputFile> source_;
    std::unique_ptr<InputFile> cm6_;
    std::unique_ptr<OutputFile> work_;
    std::optional<AddressReport> addressReport_;

    std::string title_;
    std::uint8_t tempo_ = 0;
    std::uint8_t timebaseLow_ = 0;
    std::uint32_t timebase_ = 0;
    std::uint32_t trackCount_ = 0;
    std::uint32_t insertedBytes_ = 0;  // in front of the own events of the track being copied
    std::uint32_t trackLeft_ = 0;      // bytes of the track being copied still to come, by its size
    std::uint32_t measureUnits_ = 0;
    std::vector<RcpEvent> rests_;      // the rests of every other track, ending with a measure end
    std::uint32_t restMeasureBytes_ = 0;  // with the LA bank in front of them
    std::uint32_t setupTrack_ = 0;     // the empty track that carries the set-up; 0: track 1 does
    Playback setupPlayback_{};
    std::uint32_t cm6BytesRead_ = 0;
};

}  // namespace

void convertSong(CheckedFiles& checked, const ConversionOptions& options, RunFiles& files, Progress& progress,
                 Diagnostics& diagnostics) {
    Conversion(checked, options, files, progress, diagnostics).run();
}

}  // namespace noza
