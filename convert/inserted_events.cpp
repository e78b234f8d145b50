#include "convert/inserted_events.h"

#include "base/error.h"
#include "formats/event_tables.h"
#include "formats/setup_image.h"

namespace noza {

namespace {

using namespace rcp;

constexpr std::uint32_t restNoteStep = 192;  // the longest silent note the rests repeat
// The pace of the inserted measure: tempo 120 (the ratio counts in 64ths) at the classic
// timebase of 48 ticks, at which the MIDI line carries the whole set-up in about that measure.
constexpr std::uint32_t pseudoTempoBase = 120 * 64 * zeroTimebaseMeans;

RcpEvent silentNote(std::uint8_t step) { return {eventCode::note, step, 0x00, 0x40}; }
RcpEvent continuation(std::uint8_t first, std::uint8_t second) {
    return {eventCode::exclusiveContinuation, 0, first, second};
}

// The part of the measure that sets the modules up: the CM6 blocks or the CM-64 reset, the GS
// messages, the pad note (two units long) and the measure end.
InsertedMeasureSize setupMeasure(const ConversionOptions& options) {
    InsertedMeasureSize size;
    if (!options.cm64Reset) {
        for (const Cm64AreaRow& row : cm6Image.areas) {
            if (row.isEnd()) break;
            if (row.isNotSent()) continue;
            ++size.measureUnits;
            size.insertedBytes += cm6BlockSize(row);
        }
    }
    size.insertedBytes += 2 * eventSize;
    size.measureUnits += 2;
    if (options.gsSetup) size.insertedBytes += tableBytes(GsSetupEvents);
    if (options.cm64Reset) size.insertedBytes += tableBytes(Cm64ResetEvents);
    return size;
}

}  // namespace

InsertedMeasureSize insertedMeasureSize(const ConversionOptions& options) {
    // With the pseudo tempo, the normal tempo and the LA bank.
    InsertedMeasureSize size = setupMeasure(options);
    size.insertedBytes += 2 * eventSize + laBankBytes(options);
    return size;
}

std::uint32_t setupMeasureBytes(const ConversionOptions& options) { return setupMeasure(options).insertedBytes; }

std::uint32_t laBankBytes(const ConversionOptions& options) {
    return options.bank127 ? tableBytes(LaBankEvents) : 0;
}

std::vector<RcpEvent> cm6Block(const Cm64AreaRow& row, std::span<const std::uint8_t> data, std::uint8_t exclusiveStep) {
    const Cm64Address address = *row.address();
    std::vector<RcpEvent> events{
        {eventCode::exclusiveStart, exclusiveStep, 0, 0},
        continuation(cm6Image.identity.maker, cm6Image.identity.device),
        continuation(cm6Image.identity.model, cm6Image.identity.dataSetCommand),
        continuation(exclusiveMark::checksumStart, address.high),
        continuation(address.middle, address.low),
    };
    for (std::size_t i = 0; i < data.size(); i += 2)
        events.push_back(continuation(data[i], i + 1 < data.size() ? data[i + 1] : exclusiveMark::checksumHere));
    events.push_back(data.size() % 2 == 0 ? continuation(exclusiveMark::checksumHere, exclusiveMark::messageEnd)
                                          : continuation(exclusiveMark::messageEnd, exclusiveMark::messageEnd));
    return events;
}

std::uint8_t pseudoTempoValue(std::uint8_t tempo, std::uint32_t timebase) {
    if (tempo == 0) raise(errorCode::tempoZero);
    const std::uint32_t v = pseudoTempoBase / (tempo * timebase) + 1;
    return v > 0xFF ? 0xFF : static_cast<std::uint8_t>(v);
}

RcpEvent tempoEvent(std::uint8_t ratio) { return {eventCode::tempoChange, 0, ratio, 0}; }

RcpEvent padNote(std::uint8_t exclusiveStep) { return silentNote(static_cast<std::uint8_t>(2 * exclusiveStep)); }

std::vector<RcpEvent> restEvents(std::uint32_t restLength) {
    std::vector<RcpEvent> events;
    if (restLength >= restNoteStep) {
        events.push_back({eventCode::repeatStart, 0, 0x00, 0x40});
        events.push_back(silentNote(static_cast<std::uint8_t>(restNoteStep)));
        events.push_back({eventCode::repeatEnd, static_cast<std::uint8_t>(restLength / restNoteStep), 0x00, 0x40});
    }
    events.push_back(silentNote(static_cast<std::uint8_t>(restLength % restNoteStep)));
    events.push_back(measureEndEvent);
    return events;
}

std::optional<RcpEvent> movedSameMeasure(const RcpEvent& event, std::uint32_t insertedBytes) {
    const SameMeasureFields old = sameMeasureFields(event);
    return sameMeasureEvent({old.measureNumber + 1, old.offsetAddress + insertedBytes});
}

}  // namespace noza
