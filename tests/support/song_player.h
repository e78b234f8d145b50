#pragma once
// A reader of songs of both formats that plays them as a sequencer does, written for the tests
// from the file format alone and sharing nothing with the converter: every track from its first
// event, each event's step in ticks, repeats and same-measure repeats followed, tempo changes
// (of any track) applied to every track, the exclusives sent with their checksums worked out.
// What comes out is what goes to the MIDI line and when, and what a CM-64 holds afterwards.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace noza::test {

struct PlayedNote {
    int track = 0;  // from 1
    unsigned key = 0, velocity = 0, gate = 0;
    std::uint64_t tick = 0;
    double seconds = 0;
    friend bool operator==(const PlayedNote&, const PlayedNote&) = default;
};

// A system exclusive as the line carries it: F0, the message with its checksum, F7.
struct PlayedExclusive {
    int track = 0;
    std::vector<std::uint8_t> bytes;
    std::uint64_t tick = 0;
    double seconds = 0;
    // Its time on the line at 31,250 baud: ten bits a byte.
    double lineSeconds() const { return static_cast<double>(bytes.size()) * 0.00032; }
};

// Any other event that goes to the line (a bank or program change, a control change...), by code.
struct PlayedEvent {
    int track = 0;
    std::uint8_t code = 0;
    std::uint64_t tick = 0;
    double seconds = 0;
};

struct Playback {
    unsigned tempo = 0, timebase = 0;
    std::vector<PlayedNote> notes;            // of every track, each track's in order
    std::vector<PlayedExclusive> exclusives;  // in the order of their time
    std::vector<PlayedEvent> others;          // in the order of their time
    // Where track 1's first measure ends (its first measure end), in ticks and seconds.
    std::uint64_t firstMeasureEndTick = 0;
    double firstMeasureEndSeconds = 0;
    bool wellFormed = true;  // every track walked to its end event inside its size
    std::string fault;       // what was not, when not
};

// The song's bytes (RCP 2.0 or RCP 3.0, told by the signature) played through.
Playback playSong(std::string_view song);

// The exclusives of a converted song's set-up measure: those sent before track 1's first measure
// ends (from track 1 or the track that carries the set-up).
std::vector<PlayedExclusive> setupMessages(const Playback& p);

// The memory of a CM-64 after the data-set messages of `exclusives` (maker 41h, model 16h), by
// address (seven bits a byte, high byte first, as one number); a message whose checksum is
// wrong is counted and changes nothing.
struct ModuleMemory {
    std::map<std::uint32_t, std::uint8_t> bytes;
    int badChecksums = 0;
};
ModuleMemory cm64Memory(const std::vector<PlayedExclusive>& exclusives);
std::uint32_t cm64Address(std::uint8_t high, std::uint8_t middle, std::uint8_t low);

// A three-byte module address, seven bits a byte, high byte first, as one number.
std::uint32_t sevenBitAddress(std::uint8_t high, std::uint8_t middle, std::uint8_t low);

// The memory of a GS module after the data-set messages of `exclusives` (maker 41h, model 42h,
// any device), by address as sevenBitAddress numbers it; wrong checksums counted and ignored.
ModuleMemory gsMemory(const std::vector<PlayedExclusive>& exclusives);

// The messages a GSD file's contents go to a GS module in, each whole (F0 41 10 42 12, address,
// data, checksum, F7), worked out from the file format: the system (40 00 00), the voice
// reserve (40 01 10, part 10 first), reverb (40 01 30) and chorus (40 01 38); each part's block
// of 70h bytes, parts 1-16, as nibbles in two messages (48 ...); each drum map's level, pan,
// reverb and chorus for all 128 notes, as nibbles in two messages each (49 ...). 52 messages.
// Throws std::invalid_argument for what is not a GSD file of 2,673 bytes.
std::vector<std::vector<std::uint8_t>> gsdMessages(std::string_view gsdFile);
// What those messages leave in a GS module.
ModuleMemory gsdMemory(std::string_view gsdFile);

}  // namespace noza::test
