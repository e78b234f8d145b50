/*
 * Checks how the command tail becomes options and a song name. The tail is first normalised, then
 * examined for switches and walked for the name; splitTail joins the last two steps, so that a
 * hyphen in an existing song's name is not taken for a switch. Switches are found by searching the
 * text and not by cutting it into words, which is why "-S" inside MY-SONG counts. Many tables
 * below pin such results exactly, and the round trip from options to switches and back guards the
 * two directions against drifting apart.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "frame/command_tail.h"

namespace noza {
namespace {

// Leading blanks go, and the text ends at a carriage return or a zero byte. The case with the zero
// byte gives its length, since a string made from the bare literal would already stop there.
TEST(CommandTail, Normalisation) {
    struct Case {
        std::string raw, tail;
    } cases[] = {
        {"   song.rcp /m", "SONG.RCP /M"},
        {"song\rextra", "SONG"},
        {std::string("so\0ng", 5), "SO"},
        {"    ", ""},
        {"", ""},
        // 83 61 is a two-byte character whose second byte is "a": it stays as it is; a lone
        // 61 after a one-byte 41 is upper-cased.
        {"\x83\x61\x61", "\x83\x61\x41"},
        {"\xE0\x61z", "\xE0\x61Z"},
        // A byte from A0h to DFh is a one-byte character, so the "a" after it is upper-cased.
        {"\xB1\x61", "\xB1\x41"},
    };
    for (const Case& c : cases) EXPECT_EQ(normaliseTail(c.raw), c.tail) << c.raw;
}

// The result is a sum of positions counted from 1, not a number of switches: in "/M -M" the slash
// stands at 1 and the hyphen at 4, giving 5. Callers can rely on 0 meaning that the switch is
// absent.
TEST(CommandTail, SwitchCountAddsBothPositions) {
    EXPECT_EQ(switchCount("SONG /M", 'M'), 6);
    EXPECT_EQ(switchCount("/M -M", 'M'), 1 + 4);
    EXPECT_EQ(switchCount("SONG", 'M'), 0);
    EXPECT_EQ(switchCount("/MA", 'A'), 0);  // a letter counts only right behind its mark
}

// One tail and what its examination must give. For the help and options pages only the action and
// `logMode` of the expected options are compared.
struct OptionCase {
    const char* tail;
    TailAction action;
    ConversionOptions expected;
    bool outOfCharge;
    bool optionScreen;
};

// Default options with one change applied, so that a case names just what its switches alter. The
// parameter is a plain function pointer, so the lambda passed in must not capture anything.
ConversionOptions with(void (*change)(ConversionOptions&)) {
    ConversionOptions o;
    change(o);
    return o;
}

// The option screen is asked for by a bare name, and also with -B -V or with unknown switches; /M
// and /S each keep it away.
TEST(CommandTail, OptionExamination) {
    const ConversionOptions defaults;
    const OptionCase cases[] = {
        {"SONG", TailAction::convert, defaults, false, true},
        {"SONG /M", TailAction::convert, with([](auto& o) { o.logMode = true; }), false, false},
        {"/MA SONG", TailAction::convert, with([](auto& o) { o.logMode = true; }), false, false},
        {"/S/M SONG", TailAction::convert, with([](auto& o) { o.logMode = true; }), false, false},
        {"SONG /S", TailAction::convert, defaults, false, false},
        {"MY-SONG.RCP", TailAction::convert, defaults, false, false},  // "-S" counts
        {"SONG /A /B /C /E /G /L /O /R /V /W /S", TailAction::convert, with([](auto& o) {
             o.addressReport = true;
             o.bank127 = false;
             o.cm64Reset = true;
             o.gsSetup = false;
             o.lcdColours = true;
             o.cm6NameFromRcp = true;
             o.keepWorkFile = true;
             o.exclusiveStep = 10;
             o.earlyModulePacing = true;
         }),
         true, false},
        {"SONG -B -V", TailAction::convert, with([](auto& o) {
             o.bank127 = false;
             o.exclusiveStep = 10;
         }),
         false, true},
        {"SONG /X /Z", TailAction::convert, defaults, false, true},
        {"/?", TailAction::helpPage, defaults, false, false},
        {"SONG -H", TailAction::helpPage, defaults, false, false},
        {"/D /?", TailAction::helpPage, defaults, false, false},  // help wins over /D
        {"/D", TailAction::optionsPage, defaults, false, false},
        {"MY-DATA.RCP", TailAction::optionsPage, defaults, false, false},
        {"/D /M", TailAction::optionsPage, with([](auto& o) { o.logMode = true; }), false, false},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.tail);
        OptionExamination e = examineOptions(c.tail);
        EXPECT_EQ(e.action, c.action);
        // The pages convert nothing, so the remaining fields are not compared. `logMode` still is,
        // because "/D /M" must carry it to the options page.
        if (c.action != TailAction::convert) {
            EXPECT_EQ(e.options.logMode, c.expected.logMode);
            continue;
        }
        const ConversionOptions& o = e.options;
        // Compared field by field so that a failure names the option that differs.
        EXPECT_EQ(o.logMode, c.expected.logMode);
        EXPECT_EQ(o.addressReport, c.expected.addressReport);
        EXPECT_EQ(o.bank127, c.expected.bank127);
        EXPECT_EQ(o.cm64Reset, c.expected.cm64Reset);
        EXPECT_EQ(o.gsSetup, c.expected.gsSetup);
        EXPECT_EQ(o.lcdColours, c.expected.lcdColours);
        EXPECT_EQ(o.cm6NameFromRcp, c.expected.cm6NameFromRcp);
        EXPECT_EQ(o.keepWorkFile, c.expected.keepWorkFile);
        EXPECT_EQ(o.exclusiveStep, c.expected.exclusiveStep);
        EXPECT_EQ(o.earlyModulePacing, c.expected.earlyModulePacing);
        EXPECT_EQ(e.reporterOutOfCharge, c.outOfCharge);
        EXPECT_EQ(e.showOptionScreen, c.optionScreen);
    }
}

// Every combination of the nine options: its switches, examined, give it back, and every
// switch stands for exactly one option.
TEST(CommandTail, SwitchesForOptionsAreExaminedBackIntoThem) {
    // Ten bits give 1024 combinations, one bit for each field set below; bits = 5, for example,
    // sets `logMode` and `bank127` and clears the others. A new option needs its own bit here and
    // a place in both tuples.
    for (unsigned bits = 0; bits < (1u << 10); ++bits) {
        const auto bit = [bits](unsigned n) { return ((bits >> n) & 1) != 0; };
        ConversionOptions o;
        o.logMode = bit(0);
        o.addressReport = bit(1);
        o.bank127 = bit(2);
        o.cm64Reset = bit(3);
        o.gsSetup = bit(4);
        o.lcdColours = bit(5);
        o.cm6NameFromRcp = bit(6);
        o.keepWorkFile = bit(7);
        // The step is a number, so the bit picks between the two named values; the round trip is
        // checked for these two alone.
        o.exclusiveStep = bit(8) ? slowExclusiveStep : normalExclusiveStep;
        o.earlyModulePacing = bit(9);
        const std::string tail = switchesFor(o);
        const ConversionOptions back = examineOptions(tail).options;
        // Both sides list the fields in the same order, which the comparison depends on.
        EXPECT_EQ(std::tuple(back.logMode, back.addressReport, back.bank127, back.cm64Reset, back.gsSetup,
                             back.lcdColours, back.cm6NameFromRcp, back.keepWorkFile, back.exclusiveStep,
                             back.earlyModulePacing),
                  std::tuple(o.logMode, o.addressReport, o.bank127, o.cm64Reset, o.gsSetup, o.lcdColours,
                             o.cm6NameFromRcp, o.keepWorkFile, o.exclusiveStep, o.earlyModulePacing))
            << "\"" << tail << "\"";
        // No switch that switchesFor writes may be reported as unknown.
        EXPECT_FALSE(unknownSwitch(tail)) << tail;
    }
    // Default options need no switches, so the tail stays empty.
    EXPECT_EQ(switchesFor(ConversionOptions{}), "");
}

// Words that begin with a switch mark are passed over, and the first other word is the name, up to
// a blank or a mark. The marker stays set when the walk ends at a mark or inside a switch:
// "MY-SONG.RCP" stops at the hyphen with "MY", and "/M" runs out before any name. In "/M SONG" the
// blank has ended the switch, so it is clear.
TEST(CommandTail, FileNameWalk) {
    struct Case {
        const char* tail;
        const char* name;
        bool marker;  // the option-token marker where the walk stopped
    } cases[] = {
        {"SONG.RCP /M", "SONG.RCP", false},
        {"/M SONG", "SONG", false},
        {"SONG /M", "SONG", false},
        {"SONG EXTRA /M", "SONG", false},
        {"MY-SONG.RCP", "MY", true},
        {"/S/M SONG", "SONG", false},
        {"/M", "", true},
        {"/M /S", "", true},
        {"..\\SONG", "..\\SONG", false},
        {"SONG\tX", "SONG\tX", false},  // only the blank separates words
        {"\x83\x5C\x83\x93\x83\x4F", "\x83\x5C\x83\x93\x83\x4F", false},
    };
    for (const Case& c : cases) {
        FileNameWalk w = extractFileName(c.tail);
        EXPECT_EQ(w.name, c.name) << c.tail;
        EXPECT_EQ(w.optionTokenMarker, c.marker) << c.tail;
    }
}

// A word that names a song is the name whole, hyphens and all, and no place for switches; any
// other word is split by the walk as it always was.
TEST(CommandTail, ANameWordThatNamesASongKeepsItsHyphens) {
    // Takes the place of a look at the disk, so the test needs no files. Only these two words name
    // a song.
    const auto existing = [](std::string_view word) { return word == "MY-SONG.RCP" || word == "SUB\\A-B"; };
    struct Case {
        const char* tail;
        const char* name;
        const char* switches;
    } cases[] = {
        {"MY-SONG.RCP /M", "MY-SONG.RCP", "            /M"},
        {"/M MY-SONG.RCP", "MY-SONG.RCP", "/M            "},
        {"-M SUB\\A-B /A", "SUB\\A-B", "-M         /A"},
        {"MY-OTHER.RCP /M", "MY", "MY-OTHER.RCP /M"},  // names nothing: the walk, and -O a switch
        {"SONG /M", "SONG", "SONG /M"},
        {"/M", "", "/M"},
    };
    for (const Case& c : cases) {
        // A name found whole is replaced by as many blanks in `switches`, so the real switches
        // keep their positions and the hyphens in the name disappear: MY-SONG.RCP has 11
        // characters, and with the blank after it 12 stand before "/M". Otherwise the tail is left
        // as it is.
        const TailSplit split = splitTail(c.tail, existing);
        EXPECT_EQ(split.walk.name, c.name) << c.tail;
        EXPECT_EQ(split.switches, c.switches) << c.tail;
        // `start` must point at the name in the tail as given. Even for an empty name it may not
        // lie beyond the end, where substr would throw.
        EXPECT_EQ(std::string_view(c.tail).substr(split.walk.start, split.walk.name.size()), c.name) << c.tail;
    }
}

// The mark belongs to the reported text, and a mark with a blank or nothing behind it is reported
// alone. In "/MA" the known letter right behind the mark is enough.
TEST(CommandTail, UnknownSwitches) {
    struct Case {
        const char* switches;
        std::optional<std::string> unknown;
    } cases[] = {
        {"SONG /M /A -S", std::nullopt}, {"SONG /MA", std::nullopt},  {"/S/M SONG", std::nullopt},
        {"/? -H /D", std::nullopt},      {"SONG /Y", "/Y"},           {"SONG -X /M", "-X"},
        {"SONG /M -", "-"},              {"SONG / M", "/"},           {"SONG --", "--"},
        {"SONG /\x83\x41", "/\x83\x41"},  // a two-byte character after the mark, whole
    };
    // An absent value equals only nullopt, so an empty string would not pass for "nothing
    // unknown".
    for (const Case& c : cases) EXPECT_EQ(unknownSwitch(c.switches), c.unknown) << c.switches;
}

}  // namespace
}  // namespace noza
