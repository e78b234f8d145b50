/*
 * Feeds terminal bytes to a KeyDecoder and checks the keys that come back, then checks which poll
 * answers allow a read. Bytes go in with push and keys come out with take, whose argument says
 * whether the terminal has gone quiet: on false an unfinished escape sequence is held back, on
 * true it is settled as it stands. The table test pushes a whole input before taking anything,
 * while the second test mixes both calls on one decoder, so its steps depend on their order.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>
#include <poll.h>

#include "platform/terminal_keyboard.h"

#include <string>
#include <vector>

namespace noza::platform {
namespace {

Key ordinary(std::uint8_t code) { return Key{false, code}; }
Key special(std::uint8_t code) { return Key{true, code}; }

// Keys as text, so that a failed comparison can be read: ordinary('a') gives " 97", a special key
// of the same code " s97".
std::string describe(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) s += (k.special ? " s" : " ") + std::to_string(k.code);
    return s;
}

// Every key in the bytes, once the terminal has gone quiet after them.
std::vector<Key> decodeAll(std::string_view bytes) {
    KeyDecoder decoder;
    for (char c : bytes) decoder.push(static_cast<std::uint8_t>(c));
    std::vector<Key> keys;
    while (auto key = decoder.take(true)) keys.push_back(*key);
    // A decoder that gave no key but still held bytes would end the loop as well; this tells the
    // two apart.
    EXPECT_TRUE(decoder.empty());
    return keys;
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
};

const Key up = special(keyCode::cursorUp), down = special(keyCode::cursorDown);
const Key left = special(keyCode::cursorLeft), right = special(keyCode::cursorRight);
const Key other = special(keyCode::otherSpecial), returnKey = ordinary(keyCode::returnKey);
const Key escapeKey = ordinary(0x1B);

TEST(KeyDecoder, TurnsTerminalBytesIntoKeys) {
    // A cut-off sequence becomes one key and the byte that cut it off is kept: ESC [ 1 0x03 gives
    // other, then 0x03. In ESC [ [ A the second bracket must not end the sequence, or the A would
    // come out as a letter. Inputs with a zero byte need an explicit length, since a plain literal
    // would stop there.
    const std::vector<DecodeCase> cases = {
        {"letters and digits", "a1Z", {ordinary('a'), ordinary('1'), ordinary('Z')}},
        {"Return as CR", "\r", {returnKey}},
        {"Return as LF", "\n", {returnKey}},
        {"CR LF is two presses", "\r\n", {returnKey, returnKey}},
        {"cursor keys, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {up, down, right, left}},
        {"cursor keys, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {up, down, right, left}},
        {"cursor keys with Ctrl or Shift", "\x1b[1;5A\x1b[1;2D", {up, left}},
        {"function keys", "\x1bOP\x1b[15~\x1b[[A", {other, other, other}},
        {"Home, Insert, Page Down", "\x1b[H\x1b[2~\x1b[6~", {other, other, other}},
        {"key after a sequence", "\x1b[Ax", {up, ordinary('x')}},
        {"Escape alone", "\x1b", {escapeKey}},
        {"Escape, then a cursor key", "\x1b\x1b[B", {escapeKey, down}},
        {"a key with Alt", "\x1bx", {other}},
        {"sequence cut off by a control byte", "\x1b[1\x03", {other, ordinary(0x03)}},
        {"sequence cut off at the end", "\x1b[1;", {other}},
        {"SS3 cut off at the end", "\x1bO", {other}},
        {"control and high bytes stay keys", std::string("\x03\x7F\x82\xA0", 4),
         {ordinary(0x03), ordinary(0x7F), ordinary(0x82), ordinary(0xA0)}},
        {"a zero byte", std::string(1, '\0'), {ordinary(0)}},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(describe(decodeAll(c.bytes)), describe(c.keys)) << c.name;
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceWhileInputIsStillComing) {
    KeyDecoder decoder;
    decoder.push('a');
    decoder.push(0x1B);
    // A finished key is not held up by the ESC waiting behind it.
    EXPECT_EQ(decoder.take(false), ordinary('a'));
    // ESC might be the start of a cursor key: nothing yet.
    EXPECT_EQ(decoder.take(false), std::nullopt);
    decoder.push('[');
    EXPECT_EQ(decoder.take(false), std::nullopt);
    decoder.push('1');
    decoder.push(';');
    EXPECT_EQ(decoder.take(false), std::nullopt);
    decoder.push('5');
    decoder.push('C');
    // The six bytes from ESC to C make one key, and the modifier 5 leaves no trace in it.
    EXPECT_EQ(decoder.take(false), right);
    EXPECT_TRUE(decoder.empty());

    decoder.push(0x1B);
    decoder.push('O');
    EXPECT_EQ(decoder.take(false), std::nullopt);
    decoder.push('D');
    EXPECT_EQ(decoder.take(false), left);

    // Once the terminal has gone quiet, a lone ESC was the Escape key.
    decoder.push(0x1B);
    // The refused take must leave the ESC in place for the next one to return.
    EXPECT_EQ(decoder.take(false), std::nullopt);
    EXPECT_EQ(decoder.take(true), escapeKey);
    EXPECT_EQ(decoder.take(true), std::nullopt);
}

}  // namespace
}  // namespace noza::platform

namespace noza::platform {
namespace {

// A poll that answers POLLNVAL (macOS does for a terminal it cannot poll) promises no input:
// reading then would block the run.
TEST(TerminalKeyboard, ReadsOnlyWhenPollPromisesInput) {
    EXPECT_TRUE(canReadAtOnce(POLLIN));
    EXPECT_TRUE(canReadAtOnce(POLLHUP));  // the end of the input: the read returns 0
    EXPECT_TRUE(canReadAtOnce(POLLIN | POLLHUP));
    EXPECT_FALSE(canReadAtOnce(POLLNVAL));
    // POLLNVAL outweighs a POLLIN reported with it.
    EXPECT_FALSE(canReadAtOnce(POLLNVAL | POLLIN));
    EXPECT_FALSE(canReadAtOnce(POLLERR));
    EXPECT_FALSE(canReadAtOnce(0));
}

}  // namespace
}  // namespace noza::platform
