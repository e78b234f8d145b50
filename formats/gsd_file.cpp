/*
 * Turns the bytes of a GSD file into the data of the messages sent to a GS module. One table gives
 * each message its file position, length, address and text; gsControlImage writes the bytes of all
 * messages into a single buffer, calling partBlock for each part's block, and then walks the table
 * and hands each row the next piece of that buffer. No position in the buffer is stored anywhere,
 * so the order of writing and the order of the rows must stay the same. gsdFormat ties the table
 * to the marks by which the file is known.
 */
#include "formats/gsd_file.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

namespace noza {
namespace gsd {
namespace {

// Its 52 messages in the order they are sent: where the bytes of each begin in the file, how
// many it carries, its address and what it sets; the end row last. The texts are printed as they
// stand in the log and the address report.
constexpr Cm64AreaRow messageRows[] = {
    {"0020", "007", "40", "00", "00", "GS System: master tune, volume, key shift, pan (7 bytes)"},
    {"04F9", "010", "40", "01", "10", "Voice Reserve: part 10, 1-9, 11-16 (16 bytes)"},
    {"0027", "007", "40", "01", "30", "Reverb (7 bytes)"},
    {"002E", "008", "40", "01", "38", "Chorus (8 bytes)"},
    {"0036", "080", "48", "02", "70", "Part 1: nibbles 0-127 of its 70h bytes"},
    {"0036", "060", "48", "03", "70", "        nibbles 128-223"},
    {"00B0", "080", "48", "04", "50", "Part 2: nibbles 0-127 of its 70h bytes"},
    {"00B0", "060", "48", "05", "50", "        nibbles 128-223"},
    {"012A", "080", "48", "06", "30", "Part 3: nibbles 0-127 of its 70h bytes"},
    {"012A", "060", "48", "07", "30", "        nibbles 128-223"},
    {"01A4", "080", "48", "08", "10", "Part 4: nibbles 0-127 of its 70h bytes"},
    {"01A4", "060", "48", "09", "10", "        nibbles 128-223"},
    {"021E", "080", "48", "09", "70", "Part 5: nibbles 0-127 of its 70h bytes"},
    {"021E", "060", "48", "0A", "70", "        nibbles 128-223"},
    {"0298", "080", "48", "0B", "50", "Part 6: nibbles 0-127 of its 70h bytes"},
    {"0298", "060", "48", "0C", "50", "        nibbles 128-223"},
    {"0312", "080", "48", "0D", "30", "Part 7: nibbles 0-127 of its 70h bytes"},
    {"0312", "060", "48", "0E", "30", "        nibbles 128-223"},
    {"038C", "080", "48", "0F", "10", "Part 8: nibbles 0-127 of its 70h bytes"},
    {"038C", "060", "48", "10", "10", "        nibbles 128-223"},
    {"0406", "080", "48", "10", "70", "Part 9: nibbles 0-127 of its 70h bytes"},
    {"0406", "060", "48", "11", "70", "        nibbles 128-223"},
    {"0480", "080", "48", "01", "10", "Part 10: nibbles 0-127 of its 70h bytes"},
    {"0480", "060", "48", "02", "10", "        nibbles 128-223"},
    {"04FA", "080", "48", "12", "50", "Part 11: nibbles 0-127 of its 70h bytes"},
    {"04FA", "060", "48", "13", "50", "        nibbles 128-223"},
    {"0574", "080", "48", "14", "30", "Part 12: nibbles 0-127 of its 70h bytes"},
    {"0574", "060", "48", "15", "30", "        nibbles 128-223"},
    {"05EE", "080", "48", "16", "10", "Part 13: nibbles 0-127 of its 70h bytes"},
    {"05EE", "060", "48", "17", "10", "        nibbles 128-223"},
    {"0668", "080", "48", "17", "70", "Part 14: nibbles 0-127 of its 70h bytes"},
    {"0668", "060", "48", "18", "70", "        nibbles 128-223"},
    {"06E2", "080", "48", "19", "50", "Part 15: nibbles 0-127 of its 70h bytes"},
    {"06E2", "060", "48", "1A", "50", "        nibbles 128-223"},
    {"075C", "080", "48", "1B", "30", "Part 16: nibbles 0-127 of its 70h bytes"},
    {"075C", "060", "48", "1C", "30", "        nibbles 128-223"},
    {"07D6", "080", "49", "02", "00", "Drum Map 1 Level: notes 0-63 in nibbles"},
    {"07D6", "080", "49", "03", "00", "        notes 64-127"},
    {"07D7", "080", "49", "06", "00", "Drum Map 1 Pan: notes 0-63 in nibbles"},
    {"07D7", "080", "49", "07", "00", "        notes 64-127"},
    {"07D8", "080", "49", "08", "00", "Drum Map 1 Reverb: notes 0-63 in nibbles"},
    {"07D8", "080", "49", "09", "00", "        notes 64-127"},
    {"07D9", "080", "49", "0A", "00", "Drum Map 1 Chorus: notes 0-63 in nibbles"},
    {"07D9", "080", "49", "0B", "00", "        notes 64-127"},
    {"0922", "080", "49", "12", "00", "Drum Map 2 Level: notes 0-63 in nibbles"},
    {"0922", "080", "49", "13", "00", "        notes 64-127"},
    {"0923", "080", "49", "16", "00", "Drum Map 2 Pan: notes 0-63 in nibbles"},
    {"0923", "080", "49", "17", "00", "        notes 64-127"},
    {"0924", "080", "49", "18", "00", "Drum Map 2 Reverb: notes 0-63 in nibbles"},
    {"0924", "080", "49", "19", "00", "        notes 64-127"},
    {"0925", "080", "49", "1A", "00", "Drum Map 2 Chorus: notes 0-63 in nibbles"},
    {"0925", "080", "49", "1B", "00", "        notes 64-127"},
    {"0A71", "000", "--", "--", "--", "End of GS Control"},
};

// The bytes the messages are made from: the system, reverb and chorus parameters, the sixteen
// parts whole, and each drum map's notes (not its four spare bytes).
constexpr FileStretch sources[] = {
    {systemOffset, partsOffset + partCount * partEntrySize - systemOffset},
    {drumMapsOffset, (lastDrumNote - firstDrumNote + 1) * drumParameters},
    {drumMapsOffset + drumMapSize, (lastDrumNote - firstDrumNote + 1) * drumParameters},
};

constexpr std::size_t messageCount = std::size(messageRows) - 1;
// 4 single messages, 2 for each of 16 parts and 2 for each of 4 parameters in 2 drum maps: 4 + 32
// + 16 = 52.
static_assert(messageCount == 4 + 2 * partCount + 2 * drumParameters * drumMapCount);
// The rows' lengths are the messages' bytes as they are made, in order.
constexpr std::size_t madeLength() {
    // The end row adds 000, so the sum is the messages' bytes alone: 1626h, or 5670.
    std::size_t length = 0;
    for (const Cm64AreaRow& row : messageRows) length += hexValue(row.length);
    return length;
}
// Only the total is compared: 7 + 16 + 7 + 8 + 3584 + 2048 = 5670. Two rows exchanged would still
// pass, so a change of row order has to be made in gsControlImage as well.
static_assert(madeLength() == systemLength + partCount + reverbLength + chorusLength + partCount * 2 * partBlockSize +
                                  drumMapCount * drumParameters * 2 * nibblesPerMessage);

}  // namespace

// Fills the block strictly from front to back, so each put fixes the place of all that follow. The
// entry's last byte, 79h, is not read here: it is the voice reserve, which goes out in a message
// of its own.
void partBlock(std::span<const std::uint8_t, partEntrySize> p, std::span<std::uint8_t, partBlockSize> b) {
    // Bit 0 of eight bytes, the first into the top bit.
    const auto bits = [&](std::size_t first) {
        std::uint8_t packed = 0;
        // Eight shifts carry the first flag to bit 7: with only the first byte odd the result is
        // 80h, with only the last odd 01h.
        for (std::size_t i = 0; i < 8; ++i) packed = static_cast<std::uint8_t>(packed << 1 | (p[first + i] & 1));
        return packed;
    };
    std::size_t at = 0;
    const auto put = [&](std::uint32_t value) { b[at++] = static_cast<std::uint8_t>(value); };
    put(p[0x00]);
    put(p[0x01]);
    put(bits(0x03));
    put(bits(0x0B));
    put(p[0x02]);
    // Bit 7 from 13h, bits 5-6 from 15h, bit 4 set when 15h is not zero, bits 0-1 from 14h. With
    // 13h = 1, 15h = 2 and 14h = 1 this gives 80h + 40h + 10h + 01h = D1h.
    put((p[0x13] & 1) << 7 | (p[0x15] & 3) << 5 | (p[0x15] != 0 ? 1 : 0) << 4 | (p[0x14] & 3));
    put(p[0x16]);
    // Two values of four bits share a byte: 2 and 5 become 25h.
    put((p[0x17] & 0x0F) << 4 | (p[0x18] & 0x0F));
    // 1Ah and 1Ch change places on the way into block bytes 08h-0Dh.
    for (std::size_t i : {0x19, 0x1C, 0x1B, 0x1A, 0x1D, 0x1E}) put(p[i]);
    for (std::size_t i = 0x21; i <= 0x2A; ++i) put(p[i]);
    // Block bytes 18h and 19h have no source in the entry; the zeros keep what follows in its
    // place, from 1Ah on.
    put(0);
    put(0);
    for (std::size_t i = 0x2B; i <= 0x36; ++i) put(p[i]);
    // 1Fh and 20h, passed over above, belong here, at 26h and 27h of the block.
    put(p[0x1F]);
    put(p[0x20]);
    // Six controllers of eleven bytes each, each as twelve: a byte the file does not keep after
    // the third, 40h for the third and fourth controller.
    for (std::size_t c = 0; c < 6; ++c) {
        // The controllers fill the block from 28h to its end, 28h + 6 * 12 = 70h. The last one
        // starts at 6Eh in the entry and ends at 78h, just before the voice reserve.
        const std::size_t from = 0x37 + 11 * c;
        for (std::size_t i = 0; i < 3; ++i) put(p[from + i]);
        put(c == 2 || c == 3 ? 0x40 : 0x00);
        for (std::size_t i = 3; i < 11; ++i) put(p[from + i]);
    }
}

}  // namespace gsd

using namespace gsd;

SetupImage gsControlImage(const SetupFormat& format, std::span<const std::uint8_t> file) {
    SetupImage image{&format, {}, {}};
    // The messages' bytes one after another, in the order they are sent; a part's two messages
    // and a drum parameter's two are its nibbles, cut where the first message's row ends.
    auto made = std::make_shared<std::vector<std::uint8_t>>();
    // A file that is too short is treated like none at all; bytes past the fixed size are ignored.
    if (file.size() >= fileSize) {
        // Sized once, before `out` is taken: growing the vector later would leave `out` and the
        // spans pointing at freed memory.
        made->resize(madeLength());
        std::uint8_t* out = made->data();
        const auto copy = [&](std::uint32_t offset, std::uint32_t length) {
            out = std::copy_n(file.begin() + offset, length, out);
        };
        // Each byte becomes two, high half first: 5Ah goes out as 05h 0Ah. This keeps every byte
        // below 80h, as MIDI demands of exclusive data.
        const auto nibbles = [&](std::span<const std::uint8_t> whole) {
            for (std::uint8_t b : whole) {
                *out++ = static_cast<std::uint8_t>(b >> 4);
                *out++ = static_cast<std::uint8_t>(b & 0x0F);
            }
        };
        copy(systemOffset, systemLength);
        // The first is index 9, part 10: 36h + 9 * 7Ah + 79h = 4F9h, the file position its row
        // shows.
        for (std::uint8_t part : voiceReserveOrder) *out++ = file[partsOffset + part * partEntrySize + voiceReserveByte];
        copy(reverbOffset, reverbLength);
        copy(chorusOffset, chorusLength);
        // The parts go in file order; that part 10 lies first in the module shows only in its
        // rows' addresses.
        for (std::uint32_t part = 0; part < partCount; ++part) {
            std::array<std::uint8_t, partBlockSize> block{};
            partBlock(std::span<const std::uint8_t, partEntrySize>(file.subspan(partsOffset + part * partEntrySize, partEntrySize)),
                      block);
            // 70h bytes give E0h nibbles, which the two rows share as 80h and 60h.
            nibbles(block);
        }
        for (std::uint32_t map = 0; map < drumMapCount; ++map) {
            for (std::uint32_t parameter = 0; parameter < drumParameters; ++parameter) {
                // Notes 0-26 and 109-127 are not in the file and go out as 0.
                std::array<std::uint8_t, nibblesPerMessage> notes{};
                // The file keeps a note's four parameters together, while a message wants one
                // parameter for all notes, hence the step of four. Map 1, parameter 2, note 60 is
                // read from 7D6h + 14Ch + 33 * 4 + 2 = 9A8h.
                for (std::uint32_t note = firstDrumNote; note <= lastDrumNote; ++note)
                    notes[note] = file[drumMapsOffset + map * drumMapSize + (note - firstDrumNote) * drumParameters + parameter];
                nibbles(notes);
            }
        }
    }
    // Each row takes its length of them; without a file the parts have no bytes.
    std::size_t at = 0;
    // The rows come from `format`, the buffer's size from this file's own table, so the lengths in
    // `format` must not add up to more than madeLength().
    for (const Cm64AreaRow& row : format.areas) {
        SetupPart part{&row, hexValue(row.fileAddress), {}};
        // The end row gets a part too, but no data.
        if (!made->empty() && !row.isEnd()) part.data = std::span<const std::uint8_t>(made->data() + at, row.lengthValue());
        at += row.lengthValue();
        image.parts.push_back(part);
    }
    // The parts' spans point into this vector, so the image has to own it. Moving the pointer
    // leaves the bytes where they are, and the spans stay valid.
    image.madeBytes = std::move(made);
    return image;
}

// Both marks hold a 00h, so their lengths are given outright; a view made from the bare literal
// would stop before it. The first takes 14 bytes, which puts the second at 0Eh.
constinit const SetupFormat gsdFormat{
    .extension = ".GSD",
    .signature = std::string_view{"COME ON MUSIC\0", 14},
    .headerMarkOffset = 0x0E,
    .headerMark = std::string_view{"GS CONTROL 1.0\0", 15},
    .areas = messageRows,
    .identity = {0x41, 0x10, 0x42, 0x12},
    .arrangement = SetupArrangement::gsControl,
    .brokenFile = errorCode::notAGsdFile,
    .storedName = StoredSetupName::gsdPortA,
    .pauseAfterLine = 20'000,
    .fileSize = fileSize,
    .sourceStretches = sources,
};

}  // namespace noza
