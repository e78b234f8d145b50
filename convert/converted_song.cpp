#include "convert/converted_song.h"

#include <algorithm>
#include <span>

#include "base/conversion_options.h"
#include "convert/inserted_events.h"
#include "formats/cm64_area_table.h"
#include "formats/setup_image.h"
#include "formats/event_tables.h"

namespace noza {

namespace {

using namespace rcp;
using Events = std::span<const RcpEvent>;

// Takes `piece` off the front of `events` when they begin with it.
bool take(Events& events, Events piece) {
    if (events.size() < piece.size() || !std::equal(piece.begin(), piece.end(), events.begin())) return false;
    events = events.subspan(piece.size());
    return true;
}

// The first block of a CM6 file up to its data: the first area that is sent, at either step.
bool takeFirstBlockHead(Events& events) {
    const Cm64AreaRow& first = *std::find_if(cm6Image.areas.begin(), cm6Image.areas.end(),
                                             [](const Cm64AreaRow& row) { return !row.isNotSent(); });
    for (std::uint8_t step : {normalExclusiveStep, slowExclusiveStep}) {
        const std::vector<RcpEvent> block = cm6Block(first, {}, step);
        if (take(events, Events(block).first(cm6::blockLeadRecords))) return true;
    }
    return false;
}

bool takePseudoTempo(Events& events) {
    if (events.empty() || events.front() != tempoEvent(events.front().gate)) return false;
    events = events.subspan(1);
    return true;
}

// The GS messages (unless /G), then the CM-64 reset or the CM6 blocks; in track 1 the LA bank
// stands before the blocks.
bool takeSetup(Events& events, bool inTrack1) {
    take(events, eventsToWrite(GsSetupEvents));
    if (take(events, eventsToWrite(Cm64ResetEvents))) return true;
    if (inTrack1) take(events, eventsToWrite(LaBankEvents));
    return takeFirstBlockHead(events);
}

// Rests of any length, as the rest measure of a track writes them, without the measure end.
bool takeRests(Events& events) {
    const std::vector<RcpEvent> repeated = restEvents(192);  // repeat start, note, repeat end, remainder
    if (events.size() >= 3 && events[0] == repeated[0] && events[1] == repeated[1] &&
        events[2].command == repeated[2].command && events[2].gate == repeated[2].gate &&
        events[2].velocity == repeated[2].velocity)
        events = events.subspan(3);
    const RcpEvent& remainder = repeated[3];
    if (events.empty() || events[0].command != remainder.command || events[0].gate != remainder.gate ||
        events[0].velocity != remainder.velocity)
        return false;
    events = events.subspan(1);
    return true;
}

}  // namespace

std::size_t setupOpeningEvents() {
    return 1 + recordCount(GsSetupEvents) + recordCount(Cm64ResetEvents) + recordCount(LaBankEvents) +
           cm6::blockLeadRecords;
}

bool holdsSetupMeasure(const std::vector<TrackStart>& tracks) {
    if (tracks.empty()) return false;
    Events track1(tracks.front().firstEvents);
    if (!takePseudoTempo(track1)) return false;
    if (Events whole = track1; takeSetup(whole, true)) return true;

    // An empty track carries the set-up, and track 1 the tempo events around rests.
    take(track1, eventsToWrite(LaBankEvents));
    const RcpEvent tempoBack[] = {tempoEvent(normalTempoRatio), measureEndEvent};
    if (!takeRests(track1) || !take(track1, tempoBack)) return false;
    return std::any_of(tracks.begin() + 1, tracks.end(), [](const TrackStart& t) {
        Events events(t.firstEvents);
        return takeSetup(events, false);
    });
}

}  // namespace noza
