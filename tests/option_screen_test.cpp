/*
 * Drives the option screen with scripted keys or clicks and checks what it leaves behind: the
 * text, colours and pixels in a ScreenModel and the values in a ConversionOptions. Most tests go
 * through OptionRun, whose KeyScript answers the screen's polls from a queue until Return ends the
 * run; the drawn screen and the options stay readable afterwards. A hook in KeyScript looks at, or
 * writes on, the screen between two keys. Tests of single steps build an OptionScreen themselves
 * and call press or pointAt without polling. Tables of cases feed the parameterised tests, and
 * items are numbered from 1 throughout, while optionItems() is indexed from 0.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "screen/option_screen.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

// The flag is set for the cursor keys and functionKey and clear for Return, Escape and letters.
// The Redraw cases rest on that split: a flagged key repaints the screen even when it has no other
// effect, an unflagged one does not.
constexpr Key up{true, keyCode::cursorUp};
constexpr Key down{true, keyCode::cursorDown};
constexpr Key left{true, keyCode::cursorLeft};
constexpr Key right{true, keyCode::cursorRight};
constexpr Key functionKey{true, 0x62};
constexpr Key returnKey{false, keyCode::returnKey};
constexpr Key escape{false, 0x1B};

// Keys handed out one poll at a time, an empty entry being a poll that finds none. Before each
// poll answers, the hook may look at the screen while it is still open.
class KeyScript final : public Keyboard {
public:
    std::optional<Key> pollKey() override {
        // Counted before the hook runs, so the hook sees 1 on the first poll, when no key has been
        // handed out yet.
        ++polls;
        if (onPoll) onPoll(polls);
        if (keys.empty()) {
            // ADD_FAILURE does not stop the test, so an answer is still due. Return makes the
            // screen's loop end; answering with no key would let it poll for ever.
            ADD_FAILURE() << "the option screen polls on after the last scripted key";
            return returnKey;
        }
        std::optional<Key> key = keys.front();
        keys.pop_front();
        return key;
    }
    // Any call is a failure, which holds the screen to polling. Return is handed back so that a
    // faulty run still comes to an end.
    Key waitKey() override {
        ADD_FAILURE() << "the option screen never waits for a key";
        return returnKey;
    }
    std::deque<std::optional<Key>> keys;
    std::function<void(int poll)> onPoll;
    int polls = 0;
};

// These are the opposite answers to the defaults on all seven items, which lets tests start from
// both sides. logMode and addressReport keep their defaults. The step of 10 also tells the
// Highlight test that it was given this set.
ConversionOptions allSwitches() {
    // As /B /C /G /L /O /R /V leave them.
    ConversionOptions o;
    o.bank127 = false;
    o.cm64Reset = true;
    o.gsSetup = false;
    o.lcdColours = true;
    o.cm6NameFromRcp = true;
    o.keepWorkFile = true;
    o.exclusiveStep = 10;
    return o;
}

// Packs the options into a tuple so that one EXPECT_EQ compares them together and catches a key
// that changes a field it should not. A field missing here escapes those comparisons;
// earlyModulePacing is one, and the test of item 7's help checks it by itself.
auto fields(const ConversionOptions& o) {
    return std::tuple(o.logMode, o.addressReport, o.bank127, o.cm64Reset, o.gsSetup, o.lcdColours, o.cm6NameFromRcp,
                      o.keepWorkFile, o.exclusiveStep);
}

// One complete run of the option screen with its own keyboard, screen and options. Tests set
// keyboard.onPoll before calling run, and read model and options after it.
struct OptionRun {
    explicit OptionRun(ConversionOptions start = {}) : model(keyboard), options(start) {}
    void run(std::vector<std::optional<Key>> keys) {
        // Replaces whatever the script still held. The list has to contain a Return, or the run
        // reports a failure once the keys are used up.
        keyboard.keys.assign(keys.begin(), keys.end());
        runOptionScreen(model, options);
    }
    // The length counts bytes, not characters: a Shift-JIS kana takes two bytes and two columns,
    // an ASCII character one.
    std::string at(int row, int column, std::size_t length) const {
        return model.text(row, column, static_cast<int>(length));
    }
    // Members are built in the order they are declared, so the keyboard stands before the model
    // that is constructed from it.
    KeyScript keyboard;
    ScreenModel model;
    ConversionOptions options;
};

// Items sit on every second text row: item 1 on row 6, item 7 on row 18.
int rowOf(int item) { return 4 + 2 * item; }

struct ColumnCase {
    int item, row, title, firstAnswer, secondAnswer;
};

// GoogleTest finds PrintTo through the namespace of its argument, so each overload must stay in
// the same namespace as its case type. Without it a failing case would be shown as raw bytes.
void PrintTo(const ColumnCase& c, std::ostream* os) {
    *os << "item " << c.item << " on row " << c.row << ", title at " << c.title << ", answers at " << c.firstAnswer
        << " and " << c.secondAnswer;
}

// The expected columns are written out as numbers instead of being computed with centredColumn, so
// a mistake in that function cannot hide itself here.
class ItemColumns : public testing::TestWithParam<ColumnCase> {};

TEST_P(ItemColumns, CentreEachText) {
    const ColumnCase& c = GetParam();
    OptionRun s;
    s.run({returnKey});
    const OptionItem& item = optionItems()[static_cast<std::size_t>(c.item - 1)];
    // Other tests find their rows through rowOf; this ties the helper to the literal rows of the
    // table.
    ASSERT_EQ(rowOf(c.item), c.row);
    for (auto [column, text] : {std::pair{c.title, item.title}, {c.firstAnswer, item.firstAnswer},
                                {c.secondAnswer, item.secondAnswer}}) {
        EXPECT_EQ(s.at(c.row, column, text.size()), text) << "column " << column;
        // The cell before the text must be empty, which shows that the text starts at this column
        // and is not the tail of something longer.
        EXPECT_EQ(s.model.cell(c.row, column - 1).byte, 0) << "column " << column;
    }
}

INSTANTIATE_TEST_SUITE_P(Items, ItemColumns,
                         testing::Values(ColumnCase{1, 6, 6, 35, 59}, ColumnCase{2, 8, 4, 36, 57},
                                         ColumnCase{3, 10, 5, 33, 58}, ColumnCase{4, 12, 7, 29, 57},
                                         ColumnCase{5, 14, 5, 35, 59}, ColumnCase{6, 16, 5, 32, 58},
                                         ColumnCase{7, 18, 7, 33, 57}),
                         [](const auto& info) { return "item" + std::to_string(info.param.item); });

struct CentreCase {
    int centre, length, column;
};

void PrintTo(const CentreCase& c, std::ostream* os) {
    *os << "length " << c.length << " centred on " << c.centre << " starts at " << c.column;
}

class Centring : public testing::TestWithParam<CentreCase> {};

// The start is the centre less half the length, and a half goes to the even column. Length 17 on
// 67 gives 58.5 and so 58; length 3 on 15 gives 13.5 and so 14. Rounding always down or always up
// would fail one of the two.
TEST_P(Centring, RoundsAHalfToTheEvenNeighbour) {
    EXPECT_EQ(centredColumn(GetParam().centre, GetParam().length), GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(Columns, Centring,
                         testing::Values(CentreCase{15, 18, 6}, CentreCase{67, 17, 58}, CentreCase{15, 1, 14},
                                         CentreCase{15, 3, 14}, CentreCase{41, 5, 38}, CentreCase{41, 7, 38},
                                         CentreCase{41, 0, 41}),
                         [](const auto& info) {
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores, so no two cases may share both length and centre.
                             return "length" + std::to_string(info.param.length) + "On" + std::to_string(info.param.centre);
                         });

struct HighlightCase {
    const char* name;
    ConversionOptions start;
    std::vector<std::optional<Key>> keys;  // before Return
    int cursor;
};

void PrintTo(const HighlightCase& c, std::ostream* os) {
    *os << c.name << ", cursor on item " << c.cursor;
}

class Highlight : public testing::TestWithParam<HighlightCase> {};

// Checks each byte's cell, so a colour that covers only part of the text is caught.
void expectColour(const ScreenModel& model, int row, int column, std::string_view text, int colour) {
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
        EXPECT_EQ(model.cell(row, column + i).colour, colour) << "row " << row << " column " << column + i;
}

TEST_P(Highlight, MarksTheCursorItemAndTheChosenAnswers) {
    const HighlightCase& c = GetParam();
    OptionRun s(c.start);
    std::vector<std::optional<Key>> keys = c.keys;
    keys.push_back(returnKey);
    s.run(keys);
    EXPECT_EQ(fields(s.options), fields(c.start)) << "moving the cursor changes no option";
    // With no switch the first answers are chosen, except item 7's second; every switch turns
    // that round.
    const bool switched = c.start.exclusiveStep == 10;
    for (int n = 1; n <= static_cast<int>(optionItems().size()); ++n) {
        const OptionItem& item = optionItems()[static_cast<std::size_t>(n - 1)];
        // The inequality acts as an exclusive or. By default only item 7 has its second answer
        // chosen; with all switches items 1 to 6 have theirs and item 7 its first.
        const bool second = (n == 7) != switched;
        const int chosen = n == c.cursor ? colourCode::cursorAnswer : colourCode::chosenAnswer;
        const int row = rowOf(n);
        expectColour(s.model, row, centredColumn(15, static_cast<int>(item.title.size())), item.title,
                     n == c.cursor ? colourCode::cursorTitle : colourCode::normal);
        expectColour(s.model, row, centredColumn(41, static_cast<int>(item.firstAnswer.size())), item.firstAnswer,
                     second ? colourCode::normal : chosen);
        expectColour(s.model, row, centredColumn(67, static_cast<int>(item.secondAnswer.size())), item.secondAnswer,
                     second ? chosen : colourCode::normal);
    }
    const OptionItem& cursorItem = optionItems()[static_cast<std::size_t>(c.cursor - 1)];
    // The help strip is 76 columns wide, from column 3 to 78. Comparing the full width also proves
    // that the rest of a longer, earlier help line was blanked. A help line over 76 bytes would
    // make the unsigned subtraction wrap and the string constructor throw.
    auto padded = [](std::string_view help) { return std::string(help) + std::string(76 - help.size(), ' '); };
    EXPECT_EQ(s.at(20, 3, 76), padded(cursorItem.firstHelpLine));
    EXPECT_EQ(s.at(21, 3, 76), padded(cursorItem.secondHelpLine));
    EXPECT_EQ(s.model.cell(20, 3).colour, colourCode::normal);
}

INSTANTIATE_TEST_SUITE_P(
    Cursor, Highlight,
    testing::Values(HighlightCase{"opening", {}, {}, 1}, HighlightCase{"down", {}, {down}, 2},
                    HighlightCase{"upWrapsToTheLast", {}, {up}, 7},
                    HighlightCase{"downWrapsToTheFirst", {}, {up, down}, 1},
                    HighlightCase{"fullRoundTrip", {}, {down, down, down, down, down, down, down}, 1},
                    // Item 5's help fills the whole strip; item 4's shorter one must not leave its end.
                    HighlightCase{"helpOfALongerItemIsBlanked", {}, {down, down, down, down, up}, 4},
                    HighlightCase{"ordinaryKeysAndNoKeyDoNothing", {}, {escape, std::nullopt, Key{false, 'a'}}, 1},
                    HighlightCase{"otherSpecialKeyMovesNothing", {}, {down, functionKey}, 2},
                    HighlightCase{"allSwitches", allSwitches(), {}, 1},
                    HighlightCase{"allSwitchesOnTheLastItem", allSwitches(), {up}, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionScreen, OpensWithItsFixedTextsAndFrame) {
    OptionRun s;
    s.run({returnKey});
    // 13 double-byte characters, a space and a full stop make 28 bytes. The lengths of the other
    // lines are counted in the same way.
    EXPECT_EQ(s.at(2, 3, 28), test::sjis("ノザちゃん ばぁじょん０.０９"));
    EXPECT_EQ(s.at(4, 16, 50), test::sjis("このがめんで、ノザちゃんにいろいろとおしえてねっ。"));
    EXPECT_EQ(s.at(23, 3, 40), test::sjis("かーそるのぼたんでいっぱいおしえてねっ。"));
    EXPECT_EQ(s.at(24, 3, 52), test::sjis("おしえおわったらね、りたーんのぼたんをおすんだよっ。"));
    // The line above fills columns 3 to 54, so column 55 has to be untouched.
    EXPECT_EQ(s.model.cell(24, 55).byte, 0);
    // Bars of the header, help and bottom strips; the item grid in thin lines; panel between.
    for (auto [x, y] : {std::pair{320, 40}, {245, 24}, {320, 296}, {320, 344}, {7, 200}})
        EXPECT_EQ(s.model.pixel(x, y), 1) << x << "," << y;
    // The upright line is three pixels wide, x 213 to 215, and the panel resumes at 216. The rows
    // 72 and 264 are the top lines of items 1 and 7, as the item boxes are 32 pixels high.
    for (auto [x, y] : {std::pair{98, 20}, {300, 72}, {300, 264}, {213, 150}, {214, 150}, {215, 150}, {423, 150}})
        EXPECT_EQ(s.model.pixel(x, y), 3) << x << "," << y;
    for (auto [x, y] : {std::pair{300, 88}, {216, 150}, {300, 320}}) EXPECT_EQ(s.model.pixel(x, y), 4) << x << "," << y;
}

// The change is a function applied to a copy of the starting options, so one case serves both the
// default start and allSwitches.
struct FlipCase {
    int item;
    std::function<void(ConversionOptions&)> expectedChange;
};

void PrintTo(const FlipCase& c, std::ostream* os) { *os << "item " << c.item; }

class Flipping : public testing::TestWithParam<FlipCase> {};

// Builds a script that walks down to the item, plays the given keys and ends with Return. For item
// 3 and a right key that is down, down, right, Return. The item must be at least 1, since the
// count of downs is item - 1 converted to an unsigned type.
std::vector<std::optional<Key>> toItem(int item, std::vector<std::optional<Key>> then) {
    std::vector<std::optional<Key>> keys(static_cast<std::size_t>(item - 1), down);
    keys.insert(keys.end(), then.begin(), then.end());
    keys.push_back(returnKey);
    return keys;
}

TEST_P(Flipping, ChangesTheBoundFieldAndTwiceRestoresIt) {
    const FlipCase& c = GetParam();
    for (const ConversionOptions& start : {ConversionOptions{}, allSwitches()}) {
        // Each item has two answers, so left and right both switch to the other one; neither stops
        // at an end.
        for (Key flip : {left, right}) {
            OptionRun once(start);
            once.run(toItem(c.item, {flip}));
            ConversionOptions expected = start;
            c.expectedChange(expected);
            EXPECT_EQ(fields(once.options), fields(expected)) << "item " << c.item;
            // The other answer is the chosen one now.
            const OptionItem& item = optionItems()[static_cast<std::size_t>(c.item - 1)];
            // Asks the item's binding as well as the raw fields, so the answer the screen reports
            // is known to follow the option it belongs to.
            EXPECT_NE(item.binding.secondChosen(once.options), item.binding.secondChosen(start));
            const int firstColumn = centredColumn(41, static_cast<int>(item.firstAnswer.size()));
            // The cursor is still on this item, so a chosen answer carries the cursor colour and
            // not the plain chosen one.
            EXPECT_EQ(once.model.cell(rowOf(c.item), firstColumn).colour,
                      item.binding.secondChosen(once.options) ? colourCode::normal : colourCode::cursorAnswer);

            OptionRun twice(start);
            // The second key goes the opposite way, so the pair must bring back every compared
            // field.
            twice.run(toItem(c.item, {flip, flip == left ? right : left}));
            EXPECT_EQ(fields(twice.options), fields(start)) << "item " << c.item;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, Flipping,
    testing::Values(FlipCase{1, [](ConversionOptions& o) { o.bank127 = !o.bank127; }},
                    FlipCase{2, [](ConversionOptions& o) { o.cm64Reset = !o.cm64Reset; }},
                    FlipCase{3, [](ConversionOptions& o) { o.gsSetup = !o.gsSetup; }},
                    FlipCase{4, [](ConversionOptions& o) { o.lcdColours = !o.lcdColours; }},
                    FlipCase{5, [](ConversionOptions& o) { o.cm6NameFromRcp = !o.cm6NameFromRcp; }},
                    FlipCase{6, [](ConversionOptions& o) { o.keepWorkFile = !o.keepWorkFile; }},
                    FlipCase{7, [](ConversionOptions& o) { o.exclusiveStep = o.exclusiveStep == 8 ? 10 : 8; }}),
    [](const auto& info) { return "item" + std::to_string(info.param.item); });

struct PointCase {
    const char* name;
    int x, y;
    bool hit;
    int cursor;  // after the point
    // Empty when the point is expected to leave the options alone.
    std::function<void(ConversionOptions&)> expectedChange;
};

void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name << " at " << c.x << "," << c.y; }

class Pointing : public testing::TestWithParam<PointCase> {};

// A click on the grid of a screen opened on item 2: the item's box takes the cursor, an answer
// not chosen yet is chosen, and the screen shows it at once.
TEST_P(Pointing, MovesTheCursorAndChoosesTheAnswerPointedAt) {
    const PointCase& c = GetParam();
    KeyScript keyboard;
    ScreenModel model(keyboard);
    ConversionOptions options;
    OptionScreen screen(model, options);
    // Moves the cursor to item 2 first, so a miss, which must leave it there, can be told from a
    // hit on item 1.
    ASSERT_FALSE(screen.press(down));
    EXPECT_EQ(screen.pointAt(c.x, c.y), c.hit);
    EXPECT_EQ(screen.cursor(), c.cursor);
    ConversionOptions expected;
    // Calling an empty std::function throws, hence the test before the call.
    if (c.expectedChange) c.expectedChange(expected);
    EXPECT_EQ(fields(options), fields(expected));
    const OptionItem& item = optionItems()[static_cast<std::size_t>(c.cursor - 1)];
    EXPECT_EQ(model.cell(rowOf(c.cursor), centredColumn(15, static_cast<int>(item.title.size()))).colour,
              colourCode::cursorTitle);
    // The help lines have to follow the cursor within pointAt itself, as nothing else redraws the
    // screen here.
    EXPECT_EQ(model.text(20, 3, static_cast<int>(item.firstHelpLine.size())), item.firstHelpLine);
}

INSTANTIATE_TEST_SUITE_P(
    Points, Pointing,
    testing::Values(PointCase{"titleOfItemFour", 100, 72 + 3 * 32 + 5, true, 4, nullptr},
                    PointCase{"secondAnswerOfItemOne", 500, 80, true, 1, [](ConversionOptions& o) { o.bank127 = false; }},
                    PointCase{"firstAnswerAlreadyChosen", 300, 80, true, 1, nullptr},
                    PointCase{"lastRowOfItemOne", 300, 103, true, 1, nullptr},
                    PointCase{"lineAboveItemTwo", 300, 104, true, 2, nullptr},
                    PointCase{"firstAnswerOfItemSeven", 216, 295, true, 7,
                              [](ConversionOptions& o) { o.exclusiveStep = slowExclusiveStep; }},
                    PointCase{"lcdItemsSecondAnswer", 424, 72 + 3 * 32, true, 4,
                              [](ConversionOptions& o) { o.lcdColours = true; }},
                    PointCase{"nameLineAbove", 300, 71, false, 2, nullptr},
                    PointCase{"helpStripBelow", 300, 296, false, 2, nullptr},
                    PointCase{"outerBar", 5, 150, false, 2, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OptionScreen, ReturnEndsTheScreenAndOtherKeysDoNot) {
    KeyScript keyboard;
    ScreenModel model(keyboard);
    ConversionOptions options;
    OptionScreen screen(model, options);
    // The loop includes keys that do change the screen or an option: press returns true for the
    // end of the screen, not for a key it has used.
    for (Key key : {down, right, escape, Key{false, 'a'}}) EXPECT_FALSE(screen.press(key));
    EXPECT_TRUE(screen.press(returnKey));
    EXPECT_EQ(keyboard.polls, 0) << "a screen fed its keys never polls";
}

// A CM6 file named on the command line is the one of the run: the screen says which.
TEST(OptionScreen, ShowsTheCm6FileNamedOnTheCommandLine) {
    KeyScript keyboard;
    keyboard.keys.assign({returnKey});
    ScreenModel model(keyboard);
    ConversionOptions options;
    runOptionScreen(model, options, "SETS\\MY.CM6");
    // The sentence takes 41 bytes; the nine blanks fill the 50 columns the usual greeting has on
    // this row, so none of the greeting may show through.
    EXPECT_EQ(model.text(4, 16, 50), test::sjis("ＣＭ６ふぁいるは SETS\\MY.CM6 をつかうね。") + std::string(9, ' '));
}

TEST(OptionScreen, ItemSevenAlternatesTheExclusiveStep) {
    for (std::uint8_t start : {std::uint8_t{8}, std::uint8_t{10}}) {
        ConversionOptions options;
        options.exclusiveStep = start;
        OptionRun s(options);
        std::vector<int> seen;
        // Runs before the poll's key is handed out, so each entry shows the effect of the keys
        // before it.
        s.keyboard.onPoll = [&](int) { seen.push_back(s.options.exclusiveStep); };
        s.run({up, right, left, right, returnKey});
        const int other = start == 8 ? 10 : 8;
        // From 8 the five polls see 8, 8, 10, 8, 10: the opening, then up, which only moves to
        // item 7, then three flips. The Return handed out by the fifth poll adds no entry.
        EXPECT_EQ(seen, (std::vector<int>{start, start, other, start, other}));
    }
}

// /W has no item of its own: item 7, which paces the set-up too, tells of it in its help while
// it is given, whatever the item's answer; every other item keeps its help.
TEST(OptionScreen, ItemSevenTellsOfTheEarlyModulePacingInItsHelp) {
    const auto padded = [](std::string_view help) { return std::string(help) + std::string(76 - help.size(), ' '); };
    for (const bool paced : {false, true}) {
        for (const bool slow : {false, true}) {
            ConversionOptions options;
            options.earlyModulePacing = paced;
            options.exclusiveStep = slow ? slowExclusiveStep : normalExclusiveStep;
            // Separate runs, because each ends with the help of a single item on the screen. Up
            // from item 1 wraps to item 7, and a second up reaches item 6.
            OptionRun onItem7(options), onItem6(options);
            onItem7.run({up, returnKey});
            onItem6.run({up, up, returnKey});
            SCOPED_TRACE(std::string(paced ? "/W" : "no /W") + (slow ? " /V" : ""));
            EXPECT_EQ(onItem7.at(20, 3, 76),
                      padded(test::sjis(paced ? "/Wだから、はじめのころのＭＴ－３２にもひとつずつゆっくりおくるね。"
                                              : "おそいぱそこんでえんそうしちゃうときはしていしてあげた方がいいよ。")));
            EXPECT_EQ(onItem7.at(21, 3, 76),
                      padded(test::sjis(paced ? "そのぶん、えんそうがもうちょっとだけおそく始まっちゃうの．．．"
                                              : "でもね、えんそうが少しだけおそく始まっちゃうの．．．")));
            EXPECT_EQ(onItem6.at(20, 3, 76),
                      padded(test::sjis("ノザちゃんと遊ぶ前のＲＣＰファイルはかくちょうしをＯＬＤにかえちゃうの。")));
            // The screen only reports this option; neither run may alter it.
            EXPECT_EQ(onItem7.options.earlyModulePacing, paced);
        }
    }
}

TEST(OptionScreen, FlippingTheLcdItemRecoloursTheOpenScreenAtOnce) {
    OptionRun s;
    struct Seen {
        ScreenModel::Colour panel, barCore, thinLine;
    };
    std::vector<Seen> seen;
    s.keyboard.onPoll = [&](int) {
        // One pixel each of the panel, a bar and a thin line, read as displayed colours. The pixel
        // codes alone would not show a change of palette.
        seen.push_back({s.model.pixelColour(300, 88), s.model.pixelColour(320, 40), s.model.pixelColour(213, 150)});
    };
    s.run({down, down, down, right, left, returnKey});
    // Six keys mean six polls. The check is fatal because the lines below index up to seen[5].
    ASSERT_EQ(seen.size(), 6u);
    const ScreenModel::Colour normalPanel{7, 6, 6}, lcdPanel{0, 0, 0};
    // Polls 0 to 3 come before the flip, while the cursor walks to item 4. Poll 4 follows the
    // right key and sees the LCD colours; poll 5 follows the left key and sees the normal ones
    // again.
    for (std::size_t poll : {0u, 1u, 2u, 3u, 5u}) EXPECT_EQ(seen[poll].panel, normalPanel) << "poll " << poll;
    EXPECT_EQ(seen[4].panel, lcdPanel);
    EXPECT_EQ(seen[4].barCore, (ScreenModel::Colour{0, 15, 15}));
    EXPECT_EQ(seen[4].thinLine, (ScreenModel::Colour{15, 0, 0}));
    EXPECT_EQ(seen[5].barCore, (ScreenModel::Colour{15, 10, 10}));
}

TEST(OptionScreen, StartsInLcdColoursUnderTheSwitch) {
    OptionRun s(allSwitches());
    s.keyboard.onPoll = [&](int) { EXPECT_EQ(s.model.pixelColour(300, 88), (ScreenModel::Colour{0, 0, 0})); };
    s.run({returnKey});
    // The colour is checked inside the hook, so without this count the test would pass even if the
    // hook had never run.
    EXPECT_EQ(s.keyboard.polls, 1);
}

TEST(OptionScreen, ReturnLeavesAtOnceAndLeavesLaterKeys) {
    OptionRun s;
    s.run({down, returnKey, down, right});
    EXPECT_EQ(s.keyboard.polls, 2);
    // The two keys after Return must remain in the queue for whoever reads the keyboard next.
    EXPECT_EQ(s.keyboard.keys.size(), 2u);
    EXPECT_EQ(s.model.cell(rowOf(2), 4).colour, colourCode::cursorTitle);
}

struct RedrawCase {
    const char* name;
    std::optional<Key> key;
    bool redrawn;
};

void PrintTo(const RedrawCase& c, std::ostream* os) { *os << c.name << (c.redrawn ? ", redrawn" : ", not redrawn"); }

class Redraw : public testing::TestWithParam<RedrawCase> {};

TEST_P(Redraw, FollowsEverySpecialKeyAndNothingElse) {
    OptionRun s;
    // Spoil item 1's title while the screen waits for its first key.
    s.keyboard.onPoll = [&](int poll) {
        // Spoils the title once only. The first key is then handled with the damage in place, and
        // a redraw shows itself by repairing it.
        if (poll != 1) return;
        s.model.locate(rowOf(1), 6);
        s.model.print("XX");
    };
    std::vector<std::optional<Key>> keys{GetParam().key};
    // The Return case ends the screen by itself, and a second Return would stay unread. An empty
    // optional differs from returnKey, so the case without a key gets its Return here.
    if (GetParam().key != returnKey) keys.push_back(returnKey);
    s.run(keys);
    const std::string_view title = optionItems()[0].title;
    // Checks both directions: the XX must be gone after a redraw and must still be there without
    // one.
    EXPECT_EQ(s.at(rowOf(1), 6, 2) == "XX", !GetParam().redrawn);
    if (GetParam().redrawn) {
        EXPECT_EQ(s.at(rowOf(1), 6, title.size()), title);
    }
    EXPECT_EQ(fields(s.options), fields(ConversionOptions{}));
}

INSTANTIATE_TEST_SUITE_P(Keys, Redraw,
                         testing::Values(RedrawCase{"otherSpecialKey", functionKey, true},
                                         RedrawCase{"escape", escape, false},
                                         RedrawCase{"letter", Key{false, 'x'}, false},
                                         RedrawCase{"noKey", std::nullopt, false},
                                         RedrawCase{"returnDrawsNothing", returnKey, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace noza
