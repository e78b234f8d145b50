#include "convert/converted_song.h"

#include <algorithm>
#include <span>

#include "convert/inserted_events.h"
#include "formats/setup_image.h"
#include "formats/event_tables.h"

namespace noza {

namespace {

using namespace rcp;
using Bytes = std::span<const std::uint8_t>;

// A track's first events in the bytes of its layout, taken off the front piece by piece.
class Opening {
public:
    Opening(Bytes bytes, const SongLayout& layout) : bytes_(bytes), layout_(&layout) {}

    // Takes `piece` off the front when the bytes begin with it.
    bool take(Bytes piece) {
        if (bytes_.size() < piece.size() || !std::equal(piece.begin(), piece.end(), bytes_.begin())) return false;
        bytes_ = bytes_.subspan(piece.size());
        return true;
    }
    bool take(std::span<const EventValues> records) { return take(eventBytes(insertedEvents(records), *layout_)); }
    // The values of the next event, when there is one.
    std::optional<EventValues> next() const {
        if (bytes_.size() < layout_->eventSize) return std::nullopt;
        return layout_->eventValues(bytes_);
    }
    void skipEvents(std::size_t count) { bytes_ = bytes_.subspan(count * layout_->eventSize); }
    const SongLayout& layout() const { return *layout_; }

private:
    Bytes bytes_;
    const SongLayout* layout_;
};

// The step of the next event, which the set-up measure sets by its pace: a higher timebase
// multiplies the steps, /W lengthens them.
std::uint32_t nextStep(const Opening& events) {
    const std::optional<EventValues> e = events.next();
    return e ? e->step : 0;
}

// The silent notes that carry on an exclusive's time where its step field does not hold it.
void skipWaits(Opening& events) {
    const EventValues wait = padNote(SetupPace{}).values;
    for (std::optional<EventValues> e = events.next(); e && e->code == wait.code && e->velocity == wait.velocity &&
                                                        e->gate == wait.gate;
         e = events.next())
        events.skipEvents(1);
}

// Exclusive messages of the set-up measure at any pace.
bool takeMessages(Opening& events, std::span<const EventValues> records) {
    for (InsertedEvent message : insertedEvents(records)) {
        message.values.step = nextStep(events);
        if (!events.take(eventBytes(std::span(&message, 1), events.layout()))) return false;
        skipWaits(events);
    }
    return true;
}

// The first block of a set-up file of `format` up to its address: the first area that is sent,
// at any step.
bool takeFirstBlockHead(Opening& events, const SetupFormat& format) {
    const Cm64AreaRow& first = *std::find_if(format.areas.begin(), format.areas.end(),
                                             [](const Cm64AreaRow& row) { return !row.isNotSent(); });
    const SongLayout& layout = events.layout();
    const SongLayout::ExclusiveContinuation& c = layout.exclusiveContinuation;
    // The start event and the continuation events up to the address's last byte.
    // Maker, device, model, command, the checksum mark and the three address bytes.
    constexpr std::uint32_t lastHeadByte = 7;
    const std::size_t headBytes = layout.eventSize + lastHeadByte / c.dataBytes * layout.eventSize + c.firstDataByte +
                                  lastHeadByte % c.dataBytes + 1;
    const InsertedEvent head = setupBlock(SetupPart{&first, 0, {}}, format, nextStep(events));
    const std::vector<std::uint8_t> block = eventBytes(std::span(&head, 1), layout);
    return events.take(Bytes(block).first(headBytes));
}

bool takePseudoTempo(Opening& events) {
    const std::optional<EventValues> e = events.next();
    if (!e || *e != tempoChange(e->gate).values) return false;
    events.skipEvents(1);
    return true;
}

// The GS messages (unless /G), then the CM-64 reset or the blocks of a set-up file of one of
// `formats`; in track 1 the LA bank stands before the blocks.
bool takeSetup(Opening& events, bool inTrack1, std::span<const SetupFormat* const> formats) {
    if (Opening gs = events; takeMessages(gs, eventsToWrite(GsSetupEvents))) events = gs;
    if (takeMessages(events, eventsToWrite(Cm64ResetEvents))) return true;
    if (inTrack1) events.take(eventsToWrite(LaBankEvents));
    return std::any_of(formats.begin(), formats.end(), [&](const SetupFormat* format) {
        Opening blocks = events;
        return takeFirstBlockHead(blocks, *format);
    });
}

// Rests of any length, as the rest measure of a track writes them, without the measure end:
// repeated notes and a remainder, or one note of the whole length.
bool takeRests(Opening& events) {
    const InsertedEvents repeated = insertedEvents(restEvents(192));  // repeat start, note, repeat end, remainder
    const auto sameButStep = [](const EventValues& a, const EventValues& b) {
        return a.code == b.code && a.gate == b.gate && a.velocity == b.velocity;
    };
    for (bool repeatsThere = true; repeatsThere;) {
        Opening repeats = events;
        for (std::size_t i = 0; i < 3 && repeatsThere; ++i) {
            const std::optional<EventValues> e = repeats.next();
            repeatsThere = e && (i == 2 ? sameButStep(*e, repeated[i].values) : *e == repeated[i].values);
            repeats.skipEvents(repeatsThere ? 1 : 0);
        }
        if (repeatsThere) events = repeats;
    }
    const std::optional<EventValues> remainder = events.next();
    if (!remainder || !sameButStep(*remainder, repeated[3].values)) return false;
    events.skipEvents(1);
    return true;
}

}  // namespace

std::size_t setupOpeningEvents() {
    // A message's time takes a few silent notes after it where its step field is too narrow
    // (at most eight at any timebase and tempo, with /W after the reset), and rests as long take
    // a few repeats: room for twice as many.
    constexpr std::size_t waits = 16;
    return 1 + recordCount(GsSetupEvents) + recordCount(Cm64ResetEvents) + recordCount(LaBankEvents) +
           cm6::blockLeadRecords + 3 * waits;
}

bool holdsSetupMeasure(const std::vector<TrackStart>& tracks, const SongLayout& layout,
                       std::span<const SetupFormat* const> formats) {
    if (tracks.empty()) return false;
    Opening track1(tracks.front().firstEventBytes, layout);
    if (!takePseudoTempo(track1)) return false;
    if (Opening whole = track1; takeSetup(whole, true, formats)) return true;

    // An empty track carries the set-up, and track 1 the tempo events around rests.
    track1.take(eventsToWrite(LaBankEvents));
    const InsertedEvents tempoBack = {tempoChange(normalTempoRatio), insertedEvents(std::span(&measureEndEvent, 1))[0]};
    if (!takeRests(track1) || !track1.take(eventBytes(tempoBack, layout))) return false;
    return std::any_of(tracks.begin() + 1, tracks.end(), [&](const TrackStart& t) {
        Opening events(t.firstEventBytes, layout);
        return takeSetup(events, false, formats);
    });
}

}  // namespace noza
