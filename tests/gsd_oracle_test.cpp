// The tests' own reading of a GSD file, the messages it makes and what they leave in a GS module,
// held against facts of the file format worked out by hand here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/song_player.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using Message = std::vector<std::uint8_t>;

// The data of a message: after F0 41 dev 42 12 and the address, before the checksum and F7.
Message dataOf(const Message& m) { return {m.begin() + 8, m.end() - 2}; }

// A part's 70h-byte block from its two messages of nibbles.
Message blockOf(const Message& first, const Message& second) {
    Message nibbles = dataOf(first);
    const Message rest = dataOf(second);
    nibbles.insert(nibbles.end(), rest.begin(), rest.end());
    Message block;
    for (std::size_t i = 0; i + 1 < nibbles.size(); i += 2) {
        EXPECT_LE(nibbles[i], 0x0F);
        EXPECT_LE(nibbles[i + 1], 0x0F);
        block.push_back(static_cast<std::uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
    }
    return block;
}

std::uint8_t at(const std::string& file, std::size_t offset) { return static_cast<std::uint8_t>(file[offset]); }

TEST(GsdOracle, FiftyTwoWholeMessagesOfTheRightSizesAndAddresses) {
    for (build::GsdContent content : {build::GsdContent::distinct, build::GsdContent::powerOn}) {
        const std::string file = build::buildGsdFile(content);
        ASSERT_EQ(file.size(), 2673u);
        const std::vector<Message> messages = test::gsdMessages(file);
        ASSERT_EQ(messages.size(), 52u);
        // 10 bytes around the data: system 7, voice reserve 16, reverb 7, chorus 8; each part
        // 128 + 96 nibbles; each drum parameter 128 + 128. 17+26+17+18 = 78, 16 parts of
        // 138+106 = 3904, 16 drum messages of 138 = 2208: 6190.
        std::size_t total = 0;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const Message& m = messages[i];
            std::size_t data = i == 0 || i == 2 ? 7 : i == 1 ? 16 : i == 3 ? 8 : i < 36 && i % 2 == 1 ? 96 : 128;
            ASSERT_EQ(m.size(), 10 + data) << "message " << i;
            EXPECT_EQ(Message(m.begin(), m.begin() + 5), (Message{0xF0, 0x41, 0x10, 0x42, 0x12})) << "message " << i;
            EXPECT_EQ(m.back(), 0xF7);
            unsigned sum = 0;
            for (std::size_t k = 5; k + 1 < m.size(); ++k) {
                EXPECT_LT(m[k], 0x80) << "message " << i << " byte " << k;
                sum += m[k];
            }
            EXPECT_EQ(sum % 128, 0u) << "message " << i;
            total += m.size();
        }
        EXPECT_EQ(total, 6190u);

        // Addresses worked out by hand. A part's block is at A = 90h + E0h*b, sent to
        // 48 (A>>7) (A&7F) and 48 (A>>7)+1 (A&7F):
        //   part 1 (entry 0), b=1:   A = 170h = 368:  368>>7 = 2,  368&7F = 70h
        //   part 4 (entry 3), b=4:   A = 410h = 1040: 8, 10h
        //   part 9 (entry 8), b=9:   A = 870h = 2160: 16 = 10h, 2160-2048 = 70h
        //   part 10 (entry 9), b=0:  A = 90h:         1, 10h
        //   part 11 (entry 10), b=10: A = 950h = 2384: 18 = 12h, 2384-2304 = 50h
        //   part 16 (entry 15), b=15: A = DB0h = 3504: 27 = 1Bh, 3504-3456 = 30h
        // Drum map m, parameter q: messages 36 + 8m + 2q and the next, to 49 (m<<4 | 2,6,8,A) 00
        // and 49 (m<<4 | 3,7,9,B) 00.
        const struct {
            std::size_t message;
            Message address;
        } addresses[] = {
            {0, {0x40, 0x00, 0x00}},  {1, {0x40, 0x01, 0x10}},  {2, {0x40, 0x01, 0x30}},  {3, {0x40, 0x01, 0x38}},
            {4, {0x48, 0x02, 0x70}},  {5, {0x48, 0x03, 0x70}},  {10, {0x48, 0x08, 0x10}}, {11, {0x48, 0x09, 0x10}},
            {20, {0x48, 0x10, 0x70}}, {21, {0x48, 0x11, 0x70}}, {22, {0x48, 0x01, 0x10}}, {23, {0x48, 0x02, 0x10}},
            {24, {0x48, 0x12, 0x50}}, {25, {0x48, 0x13, 0x50}}, {34, {0x48, 0x1B, 0x30}}, {35, {0x48, 0x1C, 0x30}},
            {36, {0x49, 0x02, 0x00}}, {37, {0x49, 0x03, 0x00}}, {38, {0x49, 0x06, 0x00}}, {41, {0x49, 0x09, 0x00}},
            {43, {0x49, 0x0B, 0x00}}, {44, {0x49, 0x12, 0x00}}, {47, {0x49, 0x17, 0x00}}, {50, {0x49, 0x1A, 0x00}},
            {51, {0x49, 0x1B, 0x00}},
        };
        for (const auto& a : addresses)
            EXPECT_EQ(Message(messages[a.message].begin() + 5, messages[a.message].begin() + 8), a.address)
                << "message " << a.message;
    }
}

TEST(GsdOracle, SystemEffectsAndVoiceReserveCarryTheFileBytes) {
    // At power-on: tune 00 04 00 00, volume 7F, key shift and pan 40. Sum 40+04+7F+40+40 = 143h,
    // 143h & 7Fh = 43h, checksum 80h-43h = 3Dh. Voice reserve: part 10's 10 first, then fifteen 2s:
    // 40+01+10+0A+1Eh = 79h, checksum 07h.
    const std::vector<Message> powerOn = test::gsdMessages(build::buildGsdFile(build::GsdContent::powerOn));
    EXPECT_EQ(powerOn[0], (Message{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x7F, 0x40,
                                   0x40, 0x3D, 0xF7}));
    Message reserve{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x10, 0x0A};
    reserve.insert(reserve.end(), 15, 0x02);
    reserve.insert(reserve.end(), {0x07, 0xF7});
    EXPECT_EQ(powerOn[1], reserve);

    const std::string file = build::buildGsdFile(build::GsdContent::distinct);
    const std::vector<Message> messages = test::gsdMessages(file);
    EXPECT_EQ(dataOf(messages[0]), Message(file.begin() + 0x20, file.begin() + 0x27));
    EXPECT_EQ(dataOf(messages[2]), Message(file.begin() + 0x27, file.begin() + 0x2E));
    EXPECT_EQ(dataOf(messages[3]), Message(file.begin() + 0x2E, file.begin() + 0x36));
    // Entry e's voice reserve is at 36h + 7Ah*e + 79h: entry 9 at 36h+44Ah+79h = 4F9h, entry 0 at
    // AFh, entry 8 at 36h+3D0h+79h = 47Fh, entry 10 at 36h+4C4h+79h = 573h, entry 15 at 7D5h.
    const Message reserves = dataOf(messages[1]);
    ASSERT_EQ(reserves.size(), 16u);
    const struct {
        std::size_t place, offset;
    } reserveBytes[] = {{0, 0x4F9}, {1, 0xAF}, {9, 0x47F}, {10, 0x573}, {15, 0x7D5}};
    for (const auto& r : reserveBytes) EXPECT_EQ(reserves[r.place], at(file, r.offset)) << "place " << r.place;
    EXPECT_NE(at(file, 0x4F9), at(file, 0xAF));  // so that the order shows
}

TEST(GsdOracle, APartsBlockIsBuiltFromItsEntry) {
    std::string file = build::buildGsdFile(build::GsdContent::distinct);
    // Entry 3 (part 4) from 36h + 3*7Ah = 1A4h; its messages are 10 and 11.
    constexpr std::size_t part4 = 0x1A4;
    const auto put = [&](std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) file[offset++] = static_cast<char>(b);
    };
    put(part4 + 0x03, {1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1});  // switches: B[2] = 83h, B[3] = 69h
    put(part4 + 0x17, {0x0A, 0x05});                                    // B[7] = A5h
    // Mono/poly, assign mode, rhythm part into B[5] in entries 3..6 (from 1A4h, 7Ah apart):
    // 1,3,2: 80h|40h|10h|03h = D3h; 0,1,0: 01h; 0,0,1: 20h|10h = 30h; 1,0,3: 80h|60h|10h = F0h.
    const struct {
        std::size_t entry;
        std::uint8_t mono, assign, rhythm, b5;
    } modes[] = {{3, 1, 3, 2, 0xD3}, {4, 0, 1, 0, 0x01}, {5, 0, 0, 1, 0x30}, {6, 1, 0, 3, 0xF0}};
    for (const auto& m : modes) put(part4 + (m.entry - 3) * 0x7A + 0x13, {m.mono, m.assign, m.rhythm});

    const std::vector<Message> messages = test::gsdMessages(file);
    const Message block = blockOf(messages[10], messages[11]);
    ASSERT_EQ(block.size(), 0x70u);
    EXPECT_EQ(block[0x02], 0x83);
    EXPECT_EQ(block[0x03], 0x69);
    EXPECT_EQ(block[0x07], 0xA5);
    for (const auto& m : modes)
        EXPECT_EQ(blockOf(messages[4 + 2 * m.entry], messages[5 + 2 * m.entry])[0x05], m.b5) << "entry " << m.entry;
    // Bytes taken as they are, block place <- entry byte: the tone, the channel, the velocity
    // sense and pan the other way round, the sends, the scale tuning, the controller numbers,
    // and the six controllers of 11 bytes (from 37h) widened to 12 (from 28h) by a byte after
    // their third: controller 2's first byte at 28h+24 = 40h <- 37h+22 = 4Dh, its fourth at
    // 44h <- 50h; the last, controller 5's eleventh, at 6Fh <- 78h.
    const struct {
        std::size_t place, from;
    } copied[] = {{0x00, 0x00}, {0x01, 0x01}, {0x04, 0x02}, {0x06, 0x16}, {0x08, 0x19}, {0x09, 0x1C},
                  {0x0A, 0x1B}, {0x0B, 0x1A}, {0x0C, 0x1D}, {0x0D, 0x1E}, {0x0E, 0x21}, {0x17, 0x2A},
                  {0x1A, 0x2B}, {0x25, 0x36}, {0x26, 0x1F}, {0x27, 0x20}, {0x28, 0x37}, {0x2A, 0x39},
                  {0x2C, 0x3A}, {0x33, 0x41}, {0x34, 0x42}, {0x40, 0x4D}, {0x44, 0x50}, {0x6F, 0x78}};
    for (const auto& c : copied) EXPECT_EQ(block[c.place], at(file, part4 + c.from)) << "block byte " << c.place;
    // Fixed bytes: 18h and 19h; the inserted fourth byte of each controller, 40h for the two
    // aftertouches (controllers 2 and 3).
    const struct {
        std::size_t place;
        std::uint8_t value;
    } fixed[] = {{0x18, 0x00}, {0x19, 0x00}, {0x2B, 0x00}, {0x37, 0x00}, {0x43, 0x40}, {0x4F, 0x40}, {0x5B, 0x00}, {0x67, 0x00}};
    for (const auto& f : fixed) EXPECT_EQ(block[f.place], f.value) << "block byte " << f.place;
}

TEST(GsdOracle, ADrumMapSendsEachNotesValueAndZerosAroundThem) {
    std::string file = build::buildGsdFile(build::GsdContent::distinct);
    // Map 1 from 7D6h + 14Ch = 922h; note n's pan at 922h + 4(n-27) + 1: note 27 at 923h, note 63
    // at 922h+90h+1 = 9B3h, note 64 at 9B7h, note 108 at 922h+144h+1 = A67h. Its messages are
    // 36 + 8 + 2 = 46 and 47; note n in nibbles 2n, 2n+1 of the 256.
    const struct {
        std::size_t offset, message, nibble;
        std::uint8_t value;
    } notes[] = {{0x923, 46, 54, 0x5A}, {0x9B3, 46, 126, 0x3C}, {0x9B7, 47, 0, 0x71}, {0xA67, 47, 88, 0x0F}};
    for (const auto& n : notes) file[n.offset] = static_cast<char>(n.value);
    const std::vector<Message> messages = test::gsdMessages(file);
    const Message first = dataOf(messages[46]), second = dataOf(messages[47]);
    ASSERT_EQ(first.size(), 128u);
    ASSERT_EQ(second.size(), 128u);
    for (const auto& n : notes) {
        const Message& data = n.message == 46 ? first : second;
        EXPECT_EQ(data[n.nibble], n.value >> 4) << "offset " << n.offset;
        EXPECT_EQ(data[n.nibble + 1], n.value & 0x0F) << "offset " << n.offset;
    }
    // Notes 0-26 (nibbles 0-53) and 109-127 (nibbles 90-127 of the second message) are zero.
    for (std::size_t i = 0; i < 54; ++i) EXPECT_EQ(first[i], 0) << "nibble " << i;
    for (std::size_t i = 90; i < 128; ++i) EXPECT_EQ(second[i], 0) << "nibble " << 128 + i;
}

// Every byte from 20h is sent, to one place in the module, but the drum maps' spare bytes
// (7D6h+148h = 91Eh-921h, 922h+148h = A6Ah-A6Dh) and the master tuning (A6Eh-A70h). Bit 0 of a
// byte counts in every field, so flipping it changes one byte of the module's memory.
TEST(GsdOracle, EachSentByteLandsInOnePlaceAndTheOthersNowhere) {
    const std::string file = build::buildGsdFile(build::GsdContent::distinct);
    const test::ModuleMemory memory = test::gsdMemory(file);
    EXPECT_EQ(memory.badChecksums, 0);
    // 7 + 16 + 7 + 8, 16 parts of E0h nibbles, 16 drum parameters of 100h nibbles.
    EXPECT_EQ(memory.bytes.size(), 38u + 16 * 224 + 16 * 128);
    for (std::size_t offset = 0x20; offset < 0xA71; ++offset) {
        std::string flipped = file;
        flipped[offset] = static_cast<char>(at(file, offset) ^ 1);
        const test::ModuleMemory changed = test::gsdMemory(flipped);
        ASSERT_EQ(changed.bytes.size(), memory.bytes.size());
        int differing = 0;
        for (const auto& [address, value] : changed.bytes) differing += memory.bytes.at(address) != value;
        const bool sent = !(offset >= 0x91E && offset <= 0x921) && offset < 0xA6A;
        EXPECT_EQ(differing, sent ? 1 : 0) << "offset " << std::hex << offset;
    }
}

TEST(GsdOracle, GsMemoryTakesGsDataSetsByAddressAndCountsBadSums) {
    const std::string file = build::buildGsdFile(build::GsdContent::distinct);
    std::vector<test::PlayedExclusive> sent;
    for (Message& m : test::gsdMessages(file)) sent.push_back({1, std::move(m), 0, 0});
    for (test::PlayedExclusive& e : sent) e.bytes[2] = 0x11;  // another device: still taken
    // The voice reserve with a wrong checksum; a CM-64 data set and a GS data request, not taken.
    sent[1].bytes[sent[1].bytes.size() - 2] ^= 0x01;
    sent.push_back({1, {0xF0, 0x41, 0x10, 0x16, 0x12, 0x40, 0x00, 0x04, 0x01, 0x3B, 0xF7}, 0, 0});
    sent.push_back({1, {0xF0, 0x41, 0x10, 0x42, 0x11, 0x40, 0x00, 0x04, 0x01, 0x3B, 0xF7}, 0, 0});
    const test::ModuleMemory memory = test::gsMemory(sent);
    EXPECT_EQ(memory.badChecksums, 1);
    EXPECT_EQ(memory.bytes.size(), 38u - 16 + 16 * 224 + 16 * 128);
    EXPECT_FALSE(memory.bytes.contains(test::sevenBitAddress(0x40, 0x01, 0x10)));
    EXPECT_EQ(memory.bytes.at(test::sevenBitAddress(0x40, 0x00, 0x04)), at(file, 0x24));  // master volume
    EXPECT_EQ(memory.bytes.at(test::sevenBitAddress(0x40, 0x01, 0x3F)), at(file, 0x35));  // chorus's last
    // Seven bits an address byte: 48 01 10 + E0h*16 nibbles in a row, part 10's block from 48 01 10
    // (its first nibble the high one of entry 9's first byte, at 480h) to 48 02 6F, part 1's
    // from 48 02 70 (entry 0's at 36h).
    const std::uint32_t parts = test::sevenBitAddress(0x48, 0x01, 0x10);
    for (std::uint32_t k = 0; k < 16 * 224; ++k) ASSERT_TRUE(memory.bytes.contains(parts + k)) << k;
    EXPECT_EQ(parts + 0xE0, test::sevenBitAddress(0x48, 0x02, 0x70));
    EXPECT_EQ(memory.bytes.at(parts), at(file, 0x480) >> 4);
    EXPECT_EQ(memory.bytes.at(test::sevenBitAddress(0x48, 0x02, 0x70)), at(file, 0x36) >> 4);
    EXPECT_EQ(memory.bytes.at(test::sevenBitAddress(0x48, 0x02, 0x71)), at(file, 0x36) & 0x0F);
    // Part 10's last block byte is entry 9's byte 78h, at 480h + 78h = 4F8h.
    EXPECT_EQ(memory.bytes.at(test::sevenBitAddress(0x48, 0x02, 0x6F)), at(file, 0x4F8) & 0x0F);
}

TEST(GsdOracle, WhatIsNotAGsdFileIsRefused) {
    const std::string file = build::buildGsdFile();
    std::string misnamed = file;
    misnamed[0x0E] = 'X';  // "XS CONTROL 1.0"
    for (const std::string& bad : {file.substr(0, 0xA70), file + '\0', misnamed})
        EXPECT_THROW(test::gsdMessages(bad), std::invalid_argument);
    EXPECT_NO_THROW(test::gsdMessages(file));
}

}  // namespace
}  // namespace noza
