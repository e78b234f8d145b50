// Draws the two full screens as a person sees them and writes them as PNG files into the build
// directory's pictures/ (progress_screen.png, option_screen.png), checking the files read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/texts.h"
#include "screen/option_screen.h"
#include "screen/progress_screen.h"
#include "screen/texts.h"
#include "tests/support/screen_picture.h"
#include "tests/support/test_support.h"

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

// Writes the picture, reads it back, and checks that text and graphics both came through.
void writeAndCheck(const ScreenModel& model, const std::string& name) {
    const test::Picture picture = test::renderScreen(model, font());
    const std::filesystem::path file = picturesDir / name;
    test::writePng(file, picture);
    EXPECT_EQ(test::readPng(file), picture) << file;
    ASSERT_EQ(picture.width, Screen::width);
    ASSERT_EQ(picture.height, Screen::height);
}

// Whether any pixel of the text cell (row, column) shows `rgb`.
bool cellShows(const test::Picture& p, int row, int column, std::array<std::uint8_t, 3> rgb) {
    for (int y = (row - 1) * 16; y < row * 16; ++y)
        for (int x = (column - 1) * 8; x < column * 8; ++x)
            if (p.at(x, y) == rgb) return true;
    return false;
}

TEST(Pictures, ProgressScreenAtTheEndOfARun) {
    test::ScriptedKeyboard keyboard;
    ScreenModel model(keyboard);
    showFinishedRun(model);
    writeAndCheck(model, "progress_screen.png");

    const test::Picture p = test::renderScreen(model, font());
    const std::array<std::uint8_t, 3> white{255, 255, 255}, green{0, 255, 0}, panel{7 * 17, 6 * 17, 6 * 17};
    EXPECT_TRUE(cellShows(p, 4, 3, white)) << "the glyph of a label";
    EXPECT_TRUE(cellShows(p, 4, 3, panel)) << "the panel between its strokes";
    EXPECT_TRUE(cellShows(p, 2, 33, green)) << "the key prompt in its own colour";
    EXPECT_EQ(p.at(300, 88), panel) << "no text over this part of the RCP strip";
}

TEST(Pictures, OptionScreenAsItOpens) {
    test::ScriptedKeyboard keyboard;
    keyboard.waiting.push_back(Key{false, keyCode::returnKey});
    ScreenModel model(keyboard);
    ConversionOptions options;
    runOptionScreen(model, options);
    writeAndCheck(model, "option_screen.png");

    const test::Picture p = test::renderScreen(model, font());
    // The cursor item's title in reverse cyan: the cell is filled, the strokes are black.
    const std::array<std::uint8_t, 3> cyan{0, 255, 255}, black{0, 0, 0};
    EXPECT_TRUE(cellShows(p, 6, 6, cyan));
    EXPECT_TRUE(cellShows(p, 6, 6, black));
}

}  // namespace
}  // namespace noza
