#include "formats/event_tables.h"

namespace noza {
namespace {

// A record as RCP 2.0 stores it, byte after byte (code, step, gate, velocity), as its values;
// an exclusive continuation F7 00 d1 d2 carries its data bytes d1 and d2 as gate and velocity.
constexpr EventValues record(std::uint8_t code, std::uint8_t step, std::uint8_t gate, std::uint8_t velocity) {
    return {code, velocity, step, gate};
}

constexpr EventValues endOfTable = record(0xFF, 0xFF, 0xFF, 0xFF);

// Two GS data-set messages: the text "  --- NOZA ---  " on the display (address 10 00 00) and
// master volume 0 (40 00 04), so that a GS module keeps quiet while the set-up is sent.
constexpr EventValues gsSetupRecords[] = {
    record(0x98, 0x00, 0x00, 0x00), record(0xF7, 0x00, 0x41, 0x10), record(0xF7, 0x00, 0x45, 0x12), record(0xF7, 0x00, 0x83, 0x10),
    record(0xF7, 0x00, 0x00, 0x00), record(0xF7, 0x00, 0x20, 0x20), record(0xF7, 0x00, 0x2D, 0x2D), record(0xF7, 0x00, 0x2D, 0x20),
    record(0xF7, 0x00, 0x4E, 0x4F), record(0xF7, 0x00, 0x5A, 0x41), record(0xF7, 0x00, 0x20, 0x2D), record(0xF7, 0x00, 0x2D, 0x2D),
    record(0xF7, 0x00, 0x20, 0x20), record(0xF7, 0x00, 0x84, 0xF7),

    record(0x98, 0x00, 0x00, 0x00), record(0xF7, 0x00, 0x41, 0x10), record(0xF7, 0x00, 0x42, 0x12), record(0xF7, 0x00, 0x83, 0x40),
    record(0xF7, 0x00, 0x00, 0x04), record(0xF7, 0x00, 0x00, 0x84), record(0xF7, 0x00, 0xF7, 0xF7),

    endOfTable,
};

// Data 00 to address 7F 00 00 of the CM-64: the reset, sent when no CM6 file goes along.
constexpr EventValues cm64ResetRecords[] = {
    record(0x98, 0x00, 0x00, 0x00), record(0xF7, 0x00, 0x41, 0x10), record(0xF7, 0x00, 0x16, 0x12), record(0xF7, 0x00, 0x83, 0x7F),
    record(0xF7, 0x00, 0x00, 0x00), record(0xF7, 0x00, 0x00, 0x84), record(0xF7, 0x00, 0xF7, 0xF7),

    endOfTable,
};

constexpr EventValues laBankRecords[] = {
    record(0xE2, 0x00, 0x00, 0x7F),

    endOfTable,
};

constexpr bool hasEndMark(std::span<const EventValues> table) {
    for (const EventValues& record : table)
        if (record.code == eventTable::endMark) return true;
    return false;
}
static_assert(hasEndMark(gsSetupRecords) && hasEndMark(cm64ResetRecords) && hasEndMark(laBankRecords));

}  // namespace

constinit const std::span<const EventValues> GsSetupEvents{gsSetupRecords};
constinit const std::span<const EventValues> Cm64ResetEvents{cm64ResetRecords};
constinit const std::span<const EventValues> LaBankEvents{laBankRecords};

std::span<const EventValues> eventsToWrite(std::span<const EventValues> table) {
    std::size_t count = 0;
    while (count < table.size() && table[count].code != eventTable::endMark) ++count;
    return table.first(count);
}

std::size_t recordCount(std::span<const EventValues> table) { return eventsToWrite(table).size(); }

}  // namespace noza
