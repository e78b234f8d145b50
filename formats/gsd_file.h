#pragma once
// The GSD file: the set-up of a GS module as the sequencer keeps it and sends it before the song
// plays. 2,673 bytes: "COME ON MUSIC" and 00h, "GS CONTROL 1.0" and 00h, then the system
// parameters (20h: master tune in four nibbles, volume, key shift, pan), reverb (27h) and chorus
// (2Eh), sixteen parts of 7Ah bytes in MIDI-channel order (36h; the last byte of each its voice
// reserve), two drum maps of 14Ch bytes (7D6h: notes 27 to 108, four bytes each for level, pan,
// reverb and chorus, then four spare) and the master fine and coarse tuning (A6Eh, never sent).
//
// It becomes 52 data set messages of the module (maker 41h, device 10h, model 42h), in the
// sequencer's order: the system parameters to 40 00 00, the voice reserve of the sixteen parts
// to 40 01 10 (part 10 first, as the module numbers its blocks), reverb to 40 01 30, chorus to
// 40 01 38; each part's 70h bytes of the module's own block, made from its entry and sent as
// nibbles (high nibble first) in two messages to 48 xx yy; and each drum map's four parameters
// as 128 bytes, note by note, in nibbles, two messages each to 49 mp 00.
#include <cstdint>
#include <span>

#include "formats/setup_image.h"

namespace noza::gsd {

inline constexpr std::uint32_t fileSize = 0xA71;
inline constexpr std::uint32_t systemOffset = 0x20, systemLength = 7;
inline constexpr std::uint32_t reverbOffset = 0x27, reverbLength = 7;
inline constexpr std::uint32_t chorusOffset = 0x2E, chorusLength = 8;
inline constexpr std::uint32_t partsOffset = 0x36, partEntrySize = 0x7A, partCount = 16;
inline constexpr std::uint32_t voiceReserveByte = 0x79;
inline constexpr std::uint32_t drumMapsOffset = 0x7D6, drumMapSize = 0x14C, drumMapCount = 2;
inline constexpr std::uint32_t firstDrumNote = 27, lastDrumNote = 108, drumParameters = 4;
// A part's block in the module, and the nibbles of it each of its two messages carries.
inline constexpr std::uint32_t partBlockSize = 0x70;
inline constexpr std::uint32_t nibblesPerMessage = 0x80;

// The module's block number of each part of the file: part 10 is the module's first.
inline constexpr std::uint8_t blockOfPart[partCount] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 10, 11, 12, 13, 14, 15};
// The parts in the order their voice reserves are sent.
inline constexpr std::uint8_t voiceReserveOrder[partCount] = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};

// The module's 70h-byte block of part `entry`, the file's 7Ah bytes of it.
void partBlock(std::span<const std::uint8_t, partEntrySize> entry, std::span<std::uint8_t, partBlockSize> block);

}  // namespace noza::gsd

namespace noza {

// The image of a GSD file of `format` (gsdFormat), which the input checks found whole; without a
// file, every part as long as in any file, with no bytes.
SetupImage gsControlImage(const SetupFormat& format, std::span<const std::uint8_t> file);

}  // namespace noza
