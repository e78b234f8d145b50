// Draws the two full screens as a person sees them with the program's own renderer and writes
// them as PNG files into the build directory's pictures/ (progress_screen.png,
// option_screen.png), checking the files read back; checks the built-in font against Unifont's
// file read through iconv, and the pictures that the probe screen_pictures takes of whole runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/shift_jis.h"
#include "frame/language.h"
#include "frame/texts.h"
#include "screen/option_screen.h"
#include "screen/progress_screen.h"
#include "screen/texts.h"
#include "screen/screen_picture.h"
#include "tests/support/screen_picture.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

const std::filesystem::path picturesDir = NOZA_PICTURES_DIR;

const test::HexFont& font() {
    static const std::optional<test::HexFont> loaded = test::HexFont::load(NOZA_UNIFONT_HEX);
    if (!loaded) ADD_FAILURE() << "no font at " << NOZA_UNIFONT_HEX << ": tools/install-deps.sh installs unifont";
    static const test::HexFont none;
    return loaded ? *loaded : none;
}

std::string padded(std::string bytes, std::size_t width) {
    bytes.resize(width, ' ');
    return bytes;
}

struct DemoTrack {
    const char* memo;  // UTF-8; empty for a track without memo
    unsigned size;     // as read; 0x30 is an empty track
};

// An 18-track song as the conversion leaves it: every track written, the renames announced,
// the key prompt waiting.
void showFinishedRun(ScreenModel& model) {
    ConversionOptions options;
    openProgressScreen(model, options);
    ProgressScreenReport progress(model);
    const std::vector<DemoTrack> tracks{
        {"Melody  Flute", 0x0A30}, {"Piano  right hand", 0x1250}, {"Piano  left hand", 0x0E8C},
        {"Strings", 0x0734},       {"Bass", 0x0C18},              {"Guitar", 0x08F0},
        {"Brass", 0x04A4},         {"", 0x30},                    {"Drums", 0x1F6C},
        {"Sax solo", 0x06C4},      {"Organ", 0x05D8},             {"Choir", 0x03F0},
        {"", 0x30},                {"Harp", 0x02BC},              {"Timpani", 0x0140},
        {"", 0x30},                {"Effects", 0x0098},           {"", 0x30},
    };
    // Track 1 carries the inserted measure of 11,844 events; the others a 24-byte rest measure.
    const unsigned insertedMeasure = 11844 * 4, restMeasure = 24;

    progress.songTitle(padded(test::sjis("ノザちゃんのでもそんぐ　～はじめてのＣＭ６～"), 64));
    progress.fileNamed(RunFile::song, "DEMO.RCP");
    progress.fileNamed(RunFile::cm6, "DEMO.CM6");
    progress.fileNamed(RunFile::work, "NOZA.RCP");
    for (int t = 1; t <= static_cast<int>(tracks.size()); ++t) {
        const DemoTrack& track = tracks[static_cast<std::size_t>(t - 1)];
        const bool empty = track.size == 0x30;
        progress.trackOpened(t);
        progress.trackActivity(t, TrackActivity::searching);
        progress.trackSizeBefore(t, track.size);
        const unsigned grown = t == 1 ? insertedMeasure : empty ? 0 : restMeasure;
        progress.trackSizeAfter(t, track.size + grown);
        progress.trackMemo(t, padded(track.memo, 36), empty);
        progress.trackActivity(t, TrackActivity::done);
    }
    progress.allTracksDone(static_cast<int>(tracks.size()));
    progress.songRenaming("", "DEMO.RCP", "DEMO.OLD");
    progress.workFileRenaming("", "NOZA.RCP", "DEMO.RCP");
    model.setTextColour(colourCode::keyPrompt);
    model.locate(progressField::message.row, progressField::message.column);
    model.print(text::keyPromptLine);
    model.setTextColour(colourCode::normal);
}

// Writes the picture, reads it back, and checks that text and graphics both came through and
// that it is the picture drawn from Unifont's file.
void writeAndCheck(const ScreenModel& model, const std::string& name) {
    const test::Picture picture = test::screenPicture(model);
    EXPECT_EQ(picture, test::referencePicture(model, font()));
    const std::filesystem::path file = picturesDir / name;
    test::writePng(file, picture);
    EXPECT_EQ(test::readPng(file), picture) << file;
    ASSERT_EQ(picture.width, Screen::width);
    ASSERT_EQ(picture.height, Screen::height);
}

// Whether any pixel of the text cells from (row, column) on, `cells` wide, shows `rgb`.
bool cellShows(const test::Picture& p, int row, int column, std::array<std::uint8_t, 3> rgb, int cells = 1) {
    for (int y = (row - 1) * 16; y < row * 16; ++y)
        for (int x = (column - 1) * 8; x < (column - 1 + cells) * 8; ++x)
            if (p.at(x, y) == rgb) return true;
    return false;
}

int pixelsOf(const test::Picture& p, std::array<std::uint8_t, 3> rgb) {
    int count = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) count += p.at(x, y) == rgb;
    return count;
}

TEST(Pictures, ProgressScreenAtTheEndOfARun) {
    test::ScriptedKeyboard keyboard;
    ScreenModel model(keyboard);
    showFinishedRun(model);
    writeAndCheck(model, "progress_screen.png");

    const test::Picture p = test::screenPicture(model);
    const std::array<std::uint8_t, 3> white{255, 255, 255}, green{0, 255, 0}, panel{7 * 17, 6 * 17, 6 * 17};
    EXPECT_TRUE(cellShows(p, 4, 3, white)) << "the glyph of a label";
    EXPECT_TRUE(cellShows(p, 4, 3, panel)) << "the panel between its strokes";
    EXPECT_TRUE(cellShows(p, 2, 33, green)) << "the key prompt in its own colour";
    EXPECT_EQ(p.at(300, 88), panel) << "no text over this part of the RCP strip";
}

// The same two screens in English, for README beside the Japanese ones.
TEST(Pictures, BothScreensInEnglish) {
    useLanguage(Language::english);
    test::ScriptedKeyboard progressKeys;
    ScreenModel progress(progressKeys);
    showFinishedRun(progress);
    writeAndCheck(progress, "progress_screen_en.png");
    test::ScriptedKeyboard optionKeys;
    optionKeys.waiting.push_back(Key{false, keyCode::returnKey});
    ScreenModel option(optionKeys);
    ConversionOptions options;
    runOptionScreen(option, options);
    writeAndCheck(option, "option_screen_en.png");
    useLanguage(Language::japanese);
    // Her English in the cells: the option screen's first title where hers stands.
    EXPECT_EQ(option.text(6, centredColumn(15, 8), 8), "Bank 127");
}

TEST(Pictures, OptionScreenAsItOpens) {
    test::ScriptedKeyboard keyboard;
    keyboard.waiting.push_back(Key{false, keyCode::returnKey});
    ScreenModel model(keyboard);
    ConversionOptions options;
    runOptionScreen(model, options);
    writeAndCheck(model, "option_screen.png");

    const test::Picture p = test::screenPicture(model);
    // The cursor item's title in reverse cyan: the cell is filled, the strokes are black.
    const std::array<std::uint8_t, 3> cyan{0, 255, 255}, black{0, 0, 0};
    EXPECT_TRUE(cellShows(p, 6, 6, cyan));
    EXPECT_TRUE(cellShows(p, 6, 6, black));
}

// Characters of every kind, as the program shows them: each built-in glyph is the .hex file's
// glyph of the character that iconv makes of the bytes, and present exactly when the font has it.
TEST(BuiltInFont, HasTheGlyphsOfUnifontsFile) {
    struct Case {
        const char* what;
        std::string bytes;
        bool inFont;
        int width;
    };
    const std::vector<Case> cases{
        {"an ASCII letter", "A", true, 8},
        {"a blank", " ", true, 8},
        {"the tilde at 7Eh", "~", true, 8},
        {"a control byte, a wide glyph of one byte", test::bytes({0x01}), true, 16},
        {"half-width katakana", test::sjis("ｱ"), true, 8},
        {"the last half-width katakana", test::bytes({0xDF}), true, 8},
        {"a kanji", test::sjis("漢"), true, 16},
        {"the last kanji of JIS X 0208", test::sjis("熙"), true, 16},
        {"a full-width symbol", test::sjis("＠"), true, 16},
        {"a symbol the font draws narrow", test::sjis("■"), true, 8},
        {"a Greek capital, narrow in two bytes", test::sjis("Α"), true, 8},
        {"a hiragana of the prompt", test::sjis("ぼ"), true, 16},
        {"a user-defined character the font lacks", test::bytes({0xF0, 0x40}), false, 0},
        {"a first byte alone", test::bytes({0x88}), false, 0},
        {"a byte code page 932 leaves unused", test::bytes({0xA0}), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<char32_t> codePoint = test::codePointOf(c.bytes);
        const std::optional<FontGlyph> fromFile = codePoint ? font().glyph(*codePoint) : std::nullopt;
        ASSERT_EQ(fromFile.has_value(), c.inFont) << "the case does not hold for Unifont's file";
        std::uint16_t code = static_cast<std::uint8_t>(c.bytes[0]);
        if (c.bytes.size() == 2) code = static_cast<std::uint16_t>(code << 8 | static_cast<std::uint8_t>(c.bytes[1]));
        const std::optional<FontGlyph> builtIn = builtInGlyph(code);
        EXPECT_EQ(builtIn, fromFile);
        if (builtIn) {
            EXPECT_EQ(builtIn->width, c.width);
        }
    }
}

// Every code, one byte and two: the table holds what the file and iconv give, and nothing else.
TEST(BuiltInFont, EveryShiftJisCodeAsIconvAndTheFileHaveIt) {
    int present = 0, differing = 0;
    for (unsigned code = 0; code < 0x10000; ++code) {
        const unsigned lead = code >> 8;
        if (lead != 0 && !isShiftJisLeadByte(static_cast<std::uint8_t>(lead))) {
            EXPECT_FALSE(builtInGlyph(static_cast<std::uint16_t>(code))) << std::hex << code;
            continue;
        }
        const std::string bytes = lead == 0 ? std::string(1, static_cast<char>(code))
                                            : std::string{static_cast<char>(lead), static_cast<char>(code & 0xFF)};
        const std::optional<char32_t> codePoint = test::codePointOf(bytes);
        const std::optional<FontGlyph> fromFile = codePoint ? font().glyph(*codePoint) : std::nullopt;
        const std::optional<FontGlyph> builtIn = builtInGlyph(static_cast<std::uint16_t>(code));
        if (builtIn != fromFile && ++differing <= 5) ADD_FAILURE() << "code " << std::hex << code << " differs";
        present += builtIn.has_value();
    }
    EXPECT_EQ(differing, 0);
    // All of JIS X 0208 at least, with the single bytes.
    EXPECT_GT(present, 7000);
}

// Text of every kind in every colour over graphics, and the corners of the cell grid: the
// program's picture is the one drawn from the .hex file through iconv.
TEST(BuiltInFont, APictureIsTheOneDrawnFromUnifontsFile) {
    test::ScriptedKeyboard keyboard;
    ScreenModel model(keyboard);
    for (int entry = 0; entry < Screen::paletteEntries; ++entry)
        model.setPalette(entry, entry, 15 - entry, (entry * 7) % 16);
    for (int entry = 1; entry < Screen::paletteEntries; ++entry)
        model.fillBox(entry * 40, entry * 20, entry * 40 + 60, entry * 20 + 90, entry);
    model.drawLine(0, 399, 639, 0, 9);
    const std::string sample = "Az~" + test::sjis("ｱｲｳﾟ漢字■∥Αぼ") + test::bytes({0xF0, 0x40, 0x01, 0x7F, 0xA0, 0xFD});
    for (int colour = 0; colour < 24; ++colour) {
        model.setTextColour(colour);
        model.locate(colour + 1, 1 + colour % 3);
        model.print(sample);
    }
    // A first byte before a byte that is no second byte, and one whose second byte was
    // written over; the last row and the last column.
    model.setTextColour(colourCode::cursorTitle);
    model.locate(24, 60);
    model.print(test::bytes({0x88, 0x20}) + "x" + test::sjis("漢"));
    model.locate(24, 64);
    model.print("A");
    model.locate(25, 70);
    model.print(test::sjis("終わり") + "!");
    model.locate(24, 80);
    model.print("Z");

    EXPECT_EQ(test::screenPicture(model), test::referencePicture(model, font()));
}

const std::filesystem::path screenPicturesProbe = NOZA_SCREEN_PICTURES;

struct ProbeResult {
    test::RunResult run;
    std::optional<test::Picture> option, end;
};

std::optional<test::Picture> readRgba(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(Screen::width * Screen::height * 4)) << file;
    std::vector<std::uint8_t> rgba(bytes.begin(), bytes.end());
    int seeThrough = 0;
    for (std::size_t i = 3; i < rgba.size(); i += 4) seeThrough += rgba[i] != 255;
    EXPECT_EQ(seeThrough, 0) << "pixels of " << file << " not opaque";
    return test::fromRgba(rgba);
}

// screen_pictures on an 18-track song (and its CM6 file under SOUND.CM6 unless `withCm6` is
// false), in a directory of its own.
ProbeResult runProbe(const std::string& tail, const std::string& keys, bool withCm6 = true) {
    test::TempDir dir;
    build::SongSpec spec;
    for (int t = 1; t <= 18; ++t) {
        build::TrackSpec track;
        track.memo = "Track " + std::to_string(t);
        track.events = build::someNotes(t % 4 + 1);
        spec.tracks.push_back(track);
    }
    dir.write("song.rcp", build::buildSong(spec));
    dir.write("sound.cm6", build::buildCm6Image(3));
    const auto in = [&](const char* name) { return (dir.path() / name).string(); };
    ProbeResult r;
    r.run = test::runProgramIn(screenPicturesProbe, dir.path(),
                               {in("song.rcp"), withCm6 ? "SOUND.CM6" : "", in("sound.cm6"), tail, in("option.rgba"),
                                in("end.rgba"), keys});
    r.option = readRgba(dir.path() / "option.rgba");
    r.end = readRgba(dir.path() / "end.rgba");
    return r;
}

// The key prompt of the last wait, in the prompt's green (also under /L, where it blinks):
// every character of it shows green.
void expectKeyPrompt(const test::Picture& p) {
    const std::string_view prompt = text::keyPromptLine;
    const std::array<std::uint8_t, 3> green{0, 255, 0};
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        const bool wide = isShiftJisLeadByte(static_cast<std::uint8_t>(prompt[i]));
        const int column = 33 + static_cast<int>(i);
        if (prompt[i] != ' ') {
            EXPECT_TRUE(cellShows(p, 2, column, green, wide ? 2 : 1)) << "column " << column;
        }
        if (wide) ++i;
    }
}

TEST(ScreenPictures, TakesTheOptionScreenAndTheLastWaitOfARun) {
    struct Case {
        const char* what;
        std::string tail;
        bool withCm6;
        int status;
        bool optionScreen, lastWait;
    };
    const std::vector<Case> cases{
        {"the option screen, then the conversion", "SONG.RCP", true, 0, true, true},
        {"the tail as typed, in lower case", "song.rcp /b", true, 0, true, true},
        {"no option screen under /S", "SONG.RCP /S", true, 0, false, true},
        {"a refusal: the CM6 file is missing", "SONG.RCP", false, 53, true, true},
        {"log mode shows no screen and waits for nothing", "SONG.RCP /M", true, 0, false, false},
    };
    const ProbeResult converted = runProbe("SONG.RCP", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProbeResult r = runProbe(c.tail, "", c.withCm6);
        EXPECT_EQ(r.run.status, c.status) << r.run.err;
        EXPECT_EQ(r.option.has_value(), c.optionScreen);
        ASSERT_EQ(r.end.has_value(), c.lastWait);
        if (!r.end) continue;
        expectKeyPrompt(*r.end);
        // Her message after a refusal stands where the conversion's last line stands.
        const bool sameMessageRow = std::equal(r.end->rgb.begin() + 23 * 16 * Screen::width * 3,
                                               r.end->rgb.begin() + 24 * 16 * Screen::width * 3,
                                               converted.end->rgb.begin() + 23 * 16 * Screen::width * 3);
        EXPECT_EQ(sameMessageRow, c.status == 0);
    }
}

// The option screen as the keys leave it: the cursor item's title in reverse cyan, and the
// panel in the normal palette's colour or, with the LCD item flipped, in the LCD palette's.
TEST(ScreenPictures, TheOptionScreenAsTheKeysLeaveIt) {
    struct Case {
        std::string keys;
        int cursorItem;
        bool lcd;
    };
    const std::vector<Case> cases{
        {"", 1, false},      {"DDD", 4, false}, {"DDDR", 4, true}, {"DDDRL", 4, false},
        {"U", 7, false},     {"DDDRUU", 2, true}, {"DE", 2, false}, {"DDDRDDDDDDD", 4, true},
    };
    const std::array<std::uint8_t, 3> cyan{0, 255, 255}, panel{7 * 17, 6 * 17, 6 * 17};
    std::vector<test::Picture> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE("keys " + c.keys);
        const ProbeResult r = runProbe("SONG.RCP", c.keys);
        EXPECT_EQ(r.run.status, 0) << r.run.err;
        ASSERT_TRUE(r.option);
        for (int item = 1; item <= 7; ++item)
            EXPECT_EQ(cellShows(*r.option, 4 + 2 * item, 15, cyan), item == c.cursorItem) << "item " << item;
        EXPECT_EQ(pixelsOf(*r.option, panel) > Screen::width * Screen::height / 2, !c.lcd);
        if (c.lcd) {
            EXPECT_EQ(pixelsOf(*r.option, panel), 0);
        }
        ASSERT_TRUE(r.end);
        expectKeyPrompt(*r.end);
        seen.push_back(*r.option);
    }
    // The LCD item flipped on, and back: the screen as without it.
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_EQ(seen[1], seen[3]);
}

}  // namespace
}  // namespace noza
