#include "convert/inserted_events.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/error.h"
#include "formats/event_tables.h"
#include "formats/setup_image.h"

namespace noza {

namespace {

using namespace rcp;

constexpr std::uint32_t restNoteStep = 192;  // the longest silent note the rests repeat
// The pace of the inserted measure: tempo 120 (the ratio counts in 64ths) at the classic
// timebase of 48 ticks, at which the MIDI line carries the whole set-up in about that measure.
constexpr std::uint32_t pseudoTempoBase = 120 * 64;

RcpEvent silentNote(std::uint8_t step) { return {eventCode::note, step, 0x00, 0x40}; }

// The part of the measure that sets the modules up: the CM6 blocks or the CM-64 reset, the GS
// messages, the pad note (two units long) and the measure end.
InsertedMeasureSize setupMeasure(const ConversionOptions& options, const SongLayout& layout) {
    InsertedMeasureSize size;
    const auto bytesOf = [&](std::span<const RcpEvent> records) {
        return eventBytesSize(insertedEvents(records), layout);
    };
    if (!options.cm64Reset) {
        // The size of a block depends on its length, not on its data.
        const std::vector<std::uint8_t> data(std::max_element(cm6Image.areas.begin(), cm6Image.areas.end(),
                                                              [](const Cm64AreaRow& a, const Cm64AreaRow& b) {
                                                                  return a.lengthValue() < b.lengthValue();
                                                              })->lengthValue());
        for (const Cm64AreaRow& row : cm6Image.areas) {
            if (row.isEnd()) break;
            if (row.isNotSent()) continue;
            ++size.measureUnits;
            const InsertedEvent block = cm6Block(row, std::span(data).first(row.lengthValue()), normalExclusiveStep);
            size.insertedBytes += eventBytesSize(std::span(&block, 1), layout);
        }
    }
    size.insertedBytes += 2 * layout.eventSize;
    size.measureUnits += 2;
    if (options.gsSetup) size.insertedBytes += bytesOf(eventsToWrite(GsSetupEvents));
    if (options.cm64Reset) size.insertedBytes += bytesOf(eventsToWrite(Cm64ResetEvents));
    return size;
}



}  // namespace

InsertedEvents insertedEvents(std::span<const RcpEvent> records) {
    InsertedEvents events;
    bool inMessage = false;  // an exclusive whose end mark is still to come
    for (const RcpEvent& r : records) {
        if (r.command == eventCode::exclusiveContinuation && !events.empty() &&
            events.back().values.code == eventCode::exclusiveStart) {
            // Its two data bytes, up to the end mark; what follows the mark fills the record.
            for (std::uint8_t b : {r.gate, r.velocity}) {
                if (!inMessage) break;
                events.back().message.push_back(b);
                inMessage = b != exclusiveMark::messageEnd;
            }
            continue;
        }
        events.push_back({{r.command, r.velocity, r.step, r.gate}, {}});
        inMessage = r.command == eventCode::exclusiveStart;
    }
    return events;
}

std::uint32_t eventBytesSize(std::span<const InsertedEvent> events, const SongLayout& layout) {
    const std::uint32_t perEvent = layout.exclusiveContinuation.dataBytes;
    std::uint32_t count = 0;
    for (const InsertedEvent& e : events)
        count += 1 + (static_cast<std::uint32_t>(e.message.size()) + perEvent - 1) / perEvent;
    return count * layout.eventSize;
}

std::vector<std::uint8_t> eventBytes(std::span<const InsertedEvent> events, const SongLayout& layout) {
    const SongLayout::ExclusiveContinuation& c = layout.exclusiveContinuation;
    const std::size_t size = layout.eventSize;
    // Every continuation event is the same but for its data bytes: its model is stored whole,
    // eight bytes at once, into room that reaches that far past the last event.
    constexpr std::size_t modelRoom = 8;
    std::array<std::uint8_t, modelRoom> model{};
    const bool modelFits = size <= model.size() && c.firstDataByte + c.dataBytes <= size;
    if (modelFits) layout.putEvent(std::span(model).first(size), {c.code, 0, 0, 0});
    const std::size_t total = eventBytesSize(events, layout);
    std::vector<std::uint8_t> bytes(total + modelRoom);
    std::uint8_t* at = bytes.data();
    for (const InsertedEvent& e : events) {
        layout.putEvent(std::span(at, size), e.values);
        at += size;
        const std::vector<std::uint8_t>& m = e.message;
        for (std::size_t i = 0; i < m.size(); i += c.dataBytes, at += size) {
            if (modelFits) {
                std::memcpy(at, model.data(), model.size());
            } else {
                layout.putEvent(std::span(at, size), {c.code, 0, 0, 0});
            }
            if (i + c.dataBytes <= m.size()) {
                for (std::size_t k = 0; k < c.dataBytes; ++k) at[c.firstDataByte + k] = m[i + k];
            } else {
                for (std::size_t k = 0; k < c.dataBytes; ++k)
                    at[c.firstDataByte + k] = i + k < m.size() ? m[i + k] : exclusiveMark::messageEnd;
            }
        }
    }
    bytes.resize(total);
    return bytes;
}

InsertedMeasureSize insertedMeasureSize(const ConversionOptions& options, const SongLayout& layout) {
    // With the pseudo tempo, the normal tempo and the LA bank.
    InsertedMeasureSize size = setupMeasure(options, layout);
    size.insertedBytes += 2 * layout.eventSize + laBankBytes(options, layout);
    return size;
}

std::uint32_t setupMeasureBytes(const ConversionOptions& options, const SongLayout& layout) {
    return setupMeasure(options, layout).insertedBytes;
}

std::uint32_t laBankBytes(const ConversionOptions& options, const SongLayout& layout) {
    return options.bank127 ? eventBytesSize(insertedEvents(eventsToWrite(LaBankEvents)), layout) : 0;
}

InsertedEvent cm6Block(const Cm64AreaRow& row, std::span<const std::uint8_t> data, std::uint8_t exclusiveStep) {
    const Cm64Address address = *row.address();
    InsertedEvent block{{.code = eventCode::exclusiveStart, .step = exclusiveStep}, {}};
    std::vector<std::uint8_t>& message = block.message;
    message.reserve(data.size() + 10);
    message = {cm6Image.identity.maker, cm6Image.identity.device, cm6Image.identity.model,
               cm6Image.identity.dataSetCommand, exclusiveMark::checksumStart, address.high, address.middle, address.low};
    message.insert(message.end(), data.begin(), data.end());
    message.push_back(exclusiveMark::checksumHere);
    message.push_back(exclusiveMark::messageEnd);
    return block;
}

std::uint8_t pseudoTempoValue(std::uint8_t tempo, std::uint32_t timebase) {
    return static_cast<std::uint8_t>(pseudoTempoValue(std::uint32_t{tempo}, timebase, 0xFF));
}

// The ratio at timebase 48 first, as the MS-DOS form chose it; at another timebase the ratio
// that keeps a tick at least as long as at 48: the measure and every block's time before the
// next never shorter than there. Rounding up there and again here would cut up to a third off
// the measure at high timebases (4 for 3.01 at timebase 480 and tempo 255).
std::uint32_t pseudoTempoValue(std::uint32_t tempo, std::uint32_t timebase, std::uint32_t largest) {
    if (tempo == 0) raise(errorCode::tempoZero);
    const std::uint64_t at48 = std::min<std::uint64_t>(pseudoTempoBase / tempo + 1, largest);
    const std::uint64_t v = at48 * zeroTimebaseMeans / timebase;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(v, 1, largest));
}

InsertedEvent tempoChange(std::uint32_t ratio) { return {{eventCode::tempoChange, 0, 0, ratio}, {}}; }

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

InsertedEvents restMeasure(std::uint32_t restLength, const SongLayout& layout) {
    if (restLength > layout.largestStep()) return insertedEvents(restEvents(restLength));
    const RcpEvent note = silentNote(0);
    return {{{note.command, note.velocity, restLength, note.gate}, {}},
            {{measureEndEvent.command, 0, 0, 0}, {}}};
}

std::optional<RcpEvent> movedSameMeasure(const RcpEvent& event, std::uint32_t insertedBytes) {
    const SameMeasureFields old = sameMeasureFields(event);
    return sameMeasureEvent({old.measureNumber + 1, old.offsetAddress + insertedBytes});
}

}  // namespace noza
