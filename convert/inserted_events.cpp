#include "convert/inserted_events.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/event_tables.h"
#include "formats/setup_image.h"

namespace noza {

namespace {

using namespace rcp;

constexpr std::uint32_t restNoteStep = 192;  // the longest silent note the rests repeat
// The pace of the inserted measure: tempo 120 (the ratio counts in 64ths) at the classic
// timebase of 48 ticks, at which the MIDI line carries the whole set-up in about that measure.
constexpr std::uint32_t pseudoTempoBase = 120 * 64;

// The timebase the ratio at 48 is reckoned for, and the least ratio the steps are multiplied to
// keep at a higher one, so that its rounding down costs little (under 1/32).
constexpr std::uint32_t classicTimebase = zeroTimebaseMeans;
constexpr std::uint64_t preciseRatio = 32;

EventValues silentNoteValues(std::uint32_t step) { return {eventCode::note, 0x40, step, 0x00}; }
InsertedEvent silentNote(std::uint32_t step) { return {silentNoteValues(step), {}}; }

std::uint32_t ratioAt48(std::uint32_t tempo, std::uint32_t largest) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(pseudoTempoBase / tempo + 1, largest));
}

// A CM6 block's message around its area's data: maker, device, model, command, the checksum
// start mark and the address before it, the checksum mark and the end mark after it.
constexpr std::uint32_t blockHeadBytes = 8;
constexpr std::uint32_t blockTailBytes = 2;

// The events that carry a message of `messageBytes` in `layout`: its start event and as many
// continuation events as its bytes fill.
std::uint32_t eventsFor(std::size_t messageBytes, const SongLayout& layout) {
    const std::uint32_t perEvent = layout.exclusiveContinuation.dataBytes;
    return 1 + (static_cast<std::uint32_t>(messageBytes) + perEvent - 1) / perEvent;
}

// The steps a message is given at the pace: `steps`, and with /W at least its line time and
// `pause`; and the silent notes that carry on what passes its step field.
// `lineTime` is asked only then.
template <typename LineTime>
std::uint32_t pacedSteps(std::uint32_t steps, LineTime lineTime, std::uint64_t pause, const SetupPace& pace) {
    if (!pace.earlyModules || pace.tickRate == 0) return steps;
    return std::max(steps, ticksFor(pace, lineTime() + pause));
}
std::uint32_t waitNotes(std::uint32_t steps, const SetupPace& pace) {
    return steps <= pace.largestStep ? 0 : (steps - pace.largestStep + pace.largestStep - 1) / pace.largestStep;
}

// A set-up part's block message: its frame around the part's bytes.
std::uint32_t blockMessageBytes(const SetupPart& part) { return blockHeadBytes + part.length() + blockTailBytes; }
// The message written at `at`, which holds blockHeadBytes + the part's bytes + blockTailBytes:
// the identity, the checksum start mark, the address, the part's bytes, the checksum mark and
// the end mark. Returns its length.
std::size_t putBlockMessage(std::uint8_t* at, const SetupPart& part, const SetupFormat& format) {
    const Cm64Address address = *part.row->address();
    const SetupFormat::Identity& identity = format.identity;
    const std::uint8_t head[blockHeadBytes] = {identity.maker,  identity.device, identity.model,  identity.dataSetCommand,
                                               exclusiveMark::checksumStart, address.high, address.middle, address.low};
    std::uint8_t* const start = at;
    at = std::copy(std::begin(head), std::end(head), at);
    at = std::copy(part.data.begin(), part.data.end(), at);
    *at++ = exclusiveMark::checksumHere;
    *at++ = exclusiveMark::messageEnd;
    return static_cast<std::size_t>(at - start);
}
// The block's steps at the pace: its line time is the message's bytes with F0 in place of the
// checksum start mark, which is not sent. A format that is paced by the line gives each message
// its line time and its pause (with /W the early modules' pause) at any timebase; any other a
// block's steps, and with /W at least its line time and that pause.
std::uint32_t blockSteps(const SetupPart& part, const SetupFormat& format, const SetupPace& pace) {
    const auto lineTime = [&] { return std::uint64_t{blockMessageBytes(part)} * lineMicrosecondsPerByte; };
    if (format.pauseAfterLine != 0 && pace.tickRate != 0)
        return ticksFor(pace, lineTime() + (pace.earlyModules ? earlyModulePause : format.pauseAfterLine));
    return pacedSteps(pace.blockSteps, lineTime, earlyModulePause, pace);
}

// Events in a layout's bytes, each with its message in as many continuation events as its bytes
// fill, the last filled up with F7. Every continuation event is the same but for its data bytes:
// its model is stored whole, eight bytes at once, into room that reaches that far past the last
// event (eventModelRoom).
class EventWriter {
public:
    explicit EventWriter(const SongLayout& layout)
        : layout_(layout), c_(layout.exclusiveContinuation), size_(layout.eventSize),
          modelFits_(size_ <= model_.size() && c_.firstDataByte + c_.dataBytes <= size_) {
        if (modelFits_) layout.putEvent(std::span(model_).first(size_), {c_.code, 0, 0, 0});
    }

    // Writes the event at `at` and returns where the next one goes.
    std::uint8_t* put(std::uint8_t* at, const EventValues& values, std::span<const std::uint8_t> m) const {
        layout_.putEvent(std::span(at, size_), values);
        at += size_;
        if (m.empty()) return at;
        // The two formats' continuations with their sizes known to the compiler, any other as it comes.
        if (modelFits_ && size_ == 4 && c_.firstDataByte == 2 && c_.dataBytes == 2) return continuations<4, 2, 2>(at, m);
        if (modelFits_ && size_ == 6 && c_.firstDataByte == 1 && c_.dataBytes == 5) return continuations<6, 1, 5>(at, m);
        return continuations(at, m, size_, c_.firstDataByte, c_.dataBytes);
    }

private:
    // The continuation events of message `m` from `at`: each the model with its data bytes, the
    // last filled up with the end mark.
    template <std::size_t size, std::size_t first, std::size_t data>
    std::uint8_t* continuations(std::uint8_t* at, std::span<const std::uint8_t> m) const {
        return continuations(at, m, size, first, data);
    }
    std::uint8_t* continuations(std::uint8_t* at, std::span<const std::uint8_t> m, std::size_t size, std::size_t first,
                                std::size_t data) const {
        const std::size_t whole = m.size() - m.size() % data;
        for (std::size_t i = 0; i < whole; i += data, at += size) {
            continuationModel(at, size);
            std::memcpy(at + first, m.data() + i, data);
        }
        if (whole < m.size()) {
            continuationModel(at, size);
            for (std::size_t k = 0; k < data; ++k)
                at[first + k] = whole + k < m.size() ? m[whole + k] : exclusiveMark::messageEnd;
            at += size;
        }
        return at;
    }
    void continuationModel(std::uint8_t* at, std::size_t size) const {
        if (modelFits_) {
            std::memcpy(at, model_.data(), model_.size());
        } else {
            layout_.putEvent(std::span(at, size), {c_.code, 0, 0, 0});
        }
    }

    const SongLayout& layout_;
    const SongLayout::ExclusiveContinuation& c_;
    const std::size_t size_;
    std::array<std::uint8_t, eventModelRoom> model_{};
    const bool modelFits_;
};

// The part of the measure that sets the modules up: the GS messages, the blocks of the set-up
// files or the CM-64 reset, the pad note and the measure end. The blocks are reckoned from their
// parts' lengths, the same for any data: each block's message is its part's bytes and its frame,
// and on the line F0 takes the place of the checksum start mark, which is not sent.
InsertedMeasureSize setupMeasure(const ConversionOptions& options, const SongLayout& layout, const SetupPace& pace,
                                 std::span<const SetupImage> setups) {
    InsertedMeasureSize size;
    const auto add = [&](const InsertedEvents& events) {
        size.insertedBytes += eventBytesSize(events, layout);
        for (const InsertedEvent& e : events) size.measureSteps += e.values.step;
    };
    if (options.gsSetup) add(gsSetupMessages(pace));
    if (options.cm64Reset) add(cm64ResetMessage(pace));
    for (const SetupImage& image : setups) {
        for (const SetupPart& part : image.parts) {
            if (part.isEnd()) break;
            if (!part.isSent()) continue;
            // One unit for each block, as the work values count them.
            ++size.measureUnits;
            size.insertedBytes += setupBlockBytes(part, *image.format, pace, layout);
            size.measureSteps += blockSteps(part, *image.format, pace);
        }
    }
    add(InsertedEvents{padNote(pace)});
    size.measureUnits += 2;  // the pad note's
    size.insertedBytes += layout.eventSize;  // the measure end
    return size;
}

}  // namespace

InsertedEvents insertedEvents(std::span<const EventValues> records) {
    InsertedEvents events;
    bool inMessage = false;  // an exclusive whose end mark is still to come
    for (const EventValues& r : records) {
        if (r.code == eventCode::exclusiveContinuation && !events.empty() &&
            events.back().values.code == eventCode::exclusiveStart) {
            // Its two data bytes, up to the end mark; what follows the mark fills the record.
            for (std::uint8_t b : {static_cast<std::uint8_t>(r.gate), r.velocity}) {
                if (!inMessage) break;
                events.back().message.push_back(b);
                inMessage = b != exclusiveMark::messageEnd;
            }
            continue;
        }
        events.push_back({r, {}});
        inMessage = r.code == eventCode::exclusiveStart;
    }
    return events;
}

std::uint32_t eventBytesSize(std::span<const InsertedEvent> events, const SongLayout& layout) {
    std::uint32_t count = 0;
    for (const InsertedEvent& e : events) count += eventsFor(e.message.size(), layout);
    return count * layout.eventSize;
}

std::vector<std::uint8_t> eventBytes(std::span<const InsertedEvent> events, const SongLayout& layout) {
    const std::size_t total = eventBytesSize(events, layout);
    std::vector<std::uint8_t> bytes(total + eventModelRoom);
    const EventWriter writer(layout);
    std::uint8_t* at = bytes.data();
    for (const InsertedEvent& e : events) at = writer.put(at, e.values, e.message);
    bytes.resize(total);
    return bytes;
}

std::uint32_t setupBlockBytes(const SetupPart& part, const SetupFormat& format, const SetupPace& pace,
                              const SongLayout& layout) {
    return (eventsFor(blockMessageBytes(part), layout) + waitNotes(blockSteps(part, format, pace), pace)) *
           layout.eventSize;
}

std::size_t putSetupBlock(std::span<std::uint8_t> out, const SetupPart& part, const SetupFormat& format,
                          const SetupPace& pace, const SongLayout& layout) {
    // The message as setupBlock makes it, in place; an area is at most 100h bytes.
    std::array<std::uint8_t, blockHeadBytes + 0x100 + blockTailBytes> message;
    const std::size_t length = putBlockMessage(message.data(), part, format);

    const EventWriter writer(layout);
    const std::uint32_t steps = blockSteps(part, format, pace);
    const std::uint32_t first = std::min(steps, pace.largestStep);
    std::uint8_t* at = writer.put(out.data(), {eventCode::exclusiveStart, 0, first, 0},
                                  std::span(message).first(length));
    // The silent notes that carry on what passes the step field.
    for (std::uint32_t left = steps - first; left > 0;) {
        const std::uint32_t step = std::min(left, pace.largestStep);
        at = writer.put(at, silentNoteValues(step), {});
        left -= step;
    }
    return static_cast<std::size_t>(at - out.data());
}

InsertedMeasureSize insertedMeasureSize(const ConversionOptions& options, const SongLayout& layout,
                                        const SetupPace& pace, std::span<const SetupImage> setups) {
    // With the pseudo tempo, the normal tempo and the LA bank.
    InsertedMeasureSize size = setupMeasure(options, layout, pace, setups);
    size.insertedBytes += 2 * layout.eventSize + laBankBytes(options, layout);
    return size;
}

std::uint32_t setupMeasureBytes(const ConversionOptions& options, const SongLayout& layout, const SetupPace& pace,
                                std::span<const SetupImage> setups) {
    return setupMeasure(options, layout, pace, setups).insertedBytes;
}

std::uint32_t laBankBytes(const ConversionOptions& options, const SongLayout& layout) {
    return options.bank127 ? eventBytesSize(insertedEvents(eventsToWrite(LaBankEvents)), layout) : 0;
}

InsertedEvent setupBlock(const SetupPart& part, const SetupFormat& format, std::uint32_t exclusiveStep) {
    InsertedEvent block{{.code = eventCode::exclusiveStart, .step = exclusiveStep}, {}};
    block.message.resize(blockHeadBytes + part.data.size() + blockTailBytes);
    putBlockMessage(block.message.data(), part, format);
    return block;
}

SetupPace setupPace(const ConversionOptions& options, const SongLayout& layout, std::uint32_t tempo,
                    std::uint32_t timebase) {
    SetupPace pace;
    pace.earlyModules = options.earlyModulePacing;
    pace.largestStep = layout.largestStep();
    pace.blockSteps = options.exclusiveStep;
    if (tempo == 0) return pace;
    const std::uint64_t at48 = ratioAt48(tempo, layout.largestGate());
    // Above timebase 48 the steps are multiplied until the ratio they allow is precise, as far as
    // the pad note's step field holds them.
    const std::uint64_t most = std::max<std::uint64_t>(1, pace.largestStep / (2 * std::uint64_t{options.exclusiveStep}));
    const std::uint64_t scale =
        timebase <= classicTimebase
            ? 1
            : std::clamp<std::uint64_t>((timebase * preciseRatio + at48 * classicTimebase - 1) / (at48 * classicTimebase),
                                        1, most);
    pace.blockSteps = static_cast<std::uint32_t>(scale * options.exclusiveStep);
    pace.ratio = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(scale * at48 * classicTimebase / timebase, 1, layout.largestGate()));
    pace.tickRate = std::uint64_t{tempo} * pace.ratio * timebase;
    return pace;
}

std::uint32_t ticksFor(const SetupPace& pace, std::uint64_t microseconds) {
    constexpr std::uint64_t perTickRate = 3'840'000'000;  // microseconds in 3,840 seconds
    return static_cast<std::uint32_t>((microseconds * pace.tickRate + perTickRate - 1) / perTickRate);
}

std::uint64_t lineMicroseconds(const InsertedEvent& exclusive) {
    // F0 and the message; the checksum start mark is not sent, the checksum in place of its mark.
    const std::vector<std::uint8_t>& m = exclusive.message;
    const auto sent = 1 + m.size() - static_cast<std::size_t>(std::count(m.begin(), m.end(), exclusiveMark::checksumStart));
    return sent * lineMicrosecondsPerByte;
}

InsertedEvents pacedMessages(InsertedEvents messages, std::uint32_t steps, std::uint64_t pause, const SetupPace& pace) {
    // In place: silent notes go in only where a time passes the step field, which is rare.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].values.code != eventCode::exclusiveStart) continue;
        const std::uint32_t total = pacedSteps(steps, [&] { return lineMicroseconds(messages[i]); }, pause, pace);
        messages[i].values.step = std::min(total, pace.largestStep);
        for (std::uint32_t left = total - messages[i].values.step; left > 0; left -= messages[i].values.step)
            messages.insert(messages.begin() + static_cast<std::ptrdiff_t>(++i), silentNote(std::min(left, pace.largestStep)));
    }
    return messages;
}

InsertedEvents gsSetupMessages(const SetupPace& pace) {
    return pacedMessages(insertedEvents(eventsToWrite(GsSetupEvents)), 0, earlyModulePause, pace);
}

InsertedEvents cm64ResetMessage(const SetupPace& pace) {
    return pacedMessages(insertedEvents(eventsToWrite(Cm64ResetEvents)), 0, earlyModuleResetPause, pace);
}

InsertedEvent padNote(const SetupPace& pace) { return silentNote(2 * pace.blockSteps); }

InsertedEvent tempoChange(std::uint32_t ratio) { return {{eventCode::tempoChange, 0, 0, ratio}, {}}; }

std::vector<EventValues> restEvents(std::uint32_t restLength) {
    std::vector<EventValues> events;
    constexpr std::uint32_t mostRepeats = 0xFF;
    // The repeat marks: F9 00 00 40, then F8 with the count of plays in the step byte.
    for (std::uint32_t notes = restLength / restNoteStep; notes > 0;) {
        const std::uint32_t repeats = std::min(notes, mostRepeats);
        events.push_back({eventCode::repeatStart, 0x40, 0, 0x00});
        events.push_back(silentNoteValues(restNoteStep));
        events.push_back({eventCode::repeatEnd, 0x40, repeats, 0x00});
        notes -= repeats;
    }
    events.push_back(silentNoteValues(restLength % restNoteStep));
    events.push_back(measureEndEvent);
    return events;
}

InsertedEvents restMeasure(std::uint32_t restLength, const SongLayout& layout) {
    const std::uint32_t largest = layout.largestStep();
    if (largest <= 0xFF) return insertedEvents(restEvents(restLength));
    InsertedEvents events;
    std::uint32_t left = restLength;
    do {
        events.push_back(silentNote(std::min(left, largest)));
        left -= events.back().values.step;
    } while (left > 0);
    events.push_back({measureEndEvent, {}});
    return events;
}

}  // namespace noza
