#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "frame/address_report.h"
#include "frame/song_conversion.h"
#include "convert/inserted_events.h"
#include "formats/event_tables.h"
#include "formats/cm64_area_table.h"
#include "formats/setup_image.h"
#include "formats/song_layout.h"
#include "formats/track_scan.h"
#include "base/error.h"
#include "tests/support/faulty_files.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using test::sjis;

using test::bytes;
using test::codeOf;
using test::eventBytes;
using test::cm6Block;
using test::classicMeasure;
using test::classicPace;

// Without a letter the LA bank and the GS set-up are in, the CM6 data is sent, and no report or
// work file is kept. B and G take something out; C, A and R ask for something; V makes the
// exclusive step 10 instead of 8.
ConversionOptions optionsFrom(std::string_view switches) {
    ConversionOptions o;
    o.bank127 = switches.find('B') == std::string_view::npos;
    o.cm64Reset = switches.find('C') != std::string_view::npos;
    o.gsSetup = switches.find('G') == std::string_view::npos;
    o.addressReport = switches.find('A') != std::string_view::npos;
    o.keepWorkFile = switches.find('R') != std::string_view::npos;
    o.exclusiveStep = switches.find('V') != std::string_view::npos ? 10 : 8;
    return o;
}

std::string asText(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::string eventBytesOf(const InsertedEvent& event, const SongLayout& layout) {
    return asText(noza::eventBytes(std::span(&event, 1), layout));
}

TEST(InsertedMeasure, SizesForTheUsualOptionSets) {
    struct Case {
        const char* switches;
        std::uint32_t insertedBytes, measureUnits;
    } cases[] = {{"", 47376, 100}, {"B", 47372, 100}, {"G", 47292, 100}, {"BG", 47288, 100},
                 {"C", 132, 2},    {"CBG", 44, 2},    {"V", 47376, 100}, {"CV", 132, 2}};
    for (const Case& c : cases) {
        InsertedMeasureSize size = classicMeasure(optionsFrom(c.switches));
        EXPECT_EQ(size.insertedBytes, c.insertedBytes) << c.switches;
        EXPECT_EQ(size.measureUnits, c.measureUnits) << c.switches;
    }
    EXPECT_EQ(classicMeasure({}).insertedBytes / 4, 11844u);  // records
}

TEST(Tempo, PseudoValueKeepsTheMeasureAsLongAsAtTempo120AndTimebase48) {
    struct Case {
        unsigned tempo, value;
    } at48[] = {
        {31, 0xF8}, {60, 0x81}, {100, 0x4D}, {120, 0x41}, {200, 0x27}, {255, 0x1F},
        // 7680 / tempo + 1 passes a byte below 31: the largest byte value stands in.
        {30, 0xFF}, {1, 0xFF},
    };
    for (const Case& c : at48) {
        const SetupPace pace = setupPace({}, rcp2Layout, c.tempo, 48);
        EXPECT_EQ(pace.ratio, c.value) << c.tempo;
        EXPECT_EQ(pace.blockSteps, normalExclusiveStep) << c.tempo;
    }
    EXPECT_EQ(setupPace({}, rcp2Layout, 0, 48).ratio, 0u);
    // RCP 3.0's ratio takes 16 bits.
    EXPECT_EQ(setupPace({}, rcp3Layout, 1, 48).ratio, 0x1E01u);
}

// A step of the measure lasts 3,840 / (tempo x ratio x timebase) seconds, so a block lasts
// blockSteps / (ratio x timebase) in units that every timebase shares: at any timebase at least
// what it lasts at 48, and longer by no more than the rounding of the ratio.
TEST(Tempo, EveryTimebaseTakesAtLeastTheTimeOfTimebase48) {
    struct Layout {
        const SongLayout* layout;
        std::vector<unsigned> tempos;
    } layouts[] = {{&rcp2Layout, {1, 30, 31, 60, 120, 200, 248, 255}},
                   {&rcp3Layout, {1, 30, 120, 255, 500, 900, 2000, 7680, 65535}}};
    for (const Layout& l : layouts) {
        for (std::uint8_t step : {normalExclusiveStep, slowExclusiveStep}) {
            ConversionOptions o;
            o.exclusiveStep = step;
            for (unsigned tempo : l.tempos) {
                const SetupPace at48 = setupPace(o, *l.layout, tempo, 48);
                const double blockAt48 = double(at48.blockSteps) / (at48.ratio * 48.0);
                for (unsigned timebase : {48u, 60u, 80u, 96u, 120u, 160u, 192u, 240u, 384u, 480u, 960u}) {
                    const SetupPace p = setupPace(o, *l.layout, tempo, timebase);
                    const double block = double(p.blockSteps) / (double(p.ratio) * timebase);
                    SCOPED_TRACE("tempo " + std::to_string(tempo) + ", timebase " + std::to_string(timebase));
                    EXPECT_GE(block, blockAt48 * (1 - 1e-12));
                    // Up to the sequencers' 480 the steps a byte holds keep the ratio precise.
                    if (timebase <= 480) {
                        EXPECT_LT(block, blockAt48 * (1 + 1.0 / 32));
                    }
                    EXPECT_LE(2 * p.blockSteps, l.layout->largestStep());  // the pad note's step
                }
            }
        }
    }
    // Where no ratio is slow enough for the steps a byte holds (RCP 2.0 beyond timebase 17,856 at
    // tempo 255), the slowest: 1.
    EXPECT_EQ(setupPace({}, rcp2Layout, 255, 65535).ratio, 1u);
}

TEST(RestMeasure, RestsForEachLength) {
    struct Case {
        std::uint32_t length;
        std::string expected;
    } cases[] = {
        {800, bytes({0xF9, 0, 0, 0x40, 0x3C, 0xC0, 0, 0x40, 0xF8, 4, 0, 0x40, 0x3C, 0x20, 0, 0x40, 0xFD, 0, 0, 0})},
        {1000, bytes({0xF9, 0, 0, 0x40, 0x3C, 0xC0, 0, 0x40, 0xF8, 5, 0, 0x40, 0x3C, 0x28, 0, 0x40, 0xFD, 0, 0, 0})},
        {16, bytes({0x3C, 0x10, 0, 0x40, 0xFD, 0, 0, 0})},
        {20, bytes({0x3C, 0x14, 0, 0x40, 0xFD, 0, 0, 0})},
        // A remainder of 0 is still written.
        {384, bytes({0xF9, 0, 0, 0x40, 0x3C, 0xC0, 0, 0x40, 0xF8, 2, 0, 0x40, 0x3C, 0x00, 0, 0x40, 0xFD, 0, 0, 0})},
        // More than a repeat count holds: one repeat after another.
        {192 * 256 + 5, bytes({0xF9, 0, 0, 0x40, 0x3C, 0xC0, 0, 0x40, 0xF8, 0xFF, 0, 0x40, 0xF9, 0, 0, 0x40, 0x3C, 0xC0,
                               0, 0x40, 0xF8, 1, 0, 0x40, 0x3C, 0x05, 0, 0x40, 0xFD, 0, 0, 0})},
    };
    for (const Case& c : cases) EXPECT_EQ(eventBytes(restEvents(c.length)), c.expected) << c.length;
    // RCP 3.0: notes as long as the step field holds.
    EXPECT_EQ(asText(noza::eventBytes(restMeasure(70000, rcp3Layout), rcp3Layout)),
              bytes({0x3C, 0x40, 0xFF, 0xFF, 0, 0, 0x3C, 0x40, 0x71, 0x11, 0, 0, 0xFD, 0, 0, 0, 0, 0}));
}

// Looks a row up by its text and returns a reference into the table. An unknown name throws, so a
// misspelt one fails its test instead of checking another area.
const Cm64AreaRow& areaNamed(std::string_view memo) {
    for (const Cm64AreaRow& row : Cm64AreaTable)
        if (row.memo == memo) return row;
    throw std::runtime_error("no area " + std::string(memo));
}


// An area's block: start event, header, the data two bytes to an event, the checksum mark and
// the end, the last event filled up with F7 when the data has an odd length.
TEST(InsertedEvents, Cm6BlockOfAnArea) {
    std::vector<std::uint8_t> odd(23), even(0x90);
    for (std::size_t i = 0; i < even.size(); ++i) even[i] = static_cast<std::uint8_t>(i + 1);
    std::copy(even.begin(), even.begin() + 23, odd.begin());

    const std::string system = eventBytesOf(cm6Block(areaNamed("System area"), odd, 8), rcp2Layout);
    EXPECT_EQ(system.substr(0, 24), bytes({0x98, 8, 0, 0, 0xF7, 0, 0x41, 0x10, 0xF7, 0, 0x16, 0x12, 0xF7, 0, 0x83,
                                           0x10, 0xF7, 0, 0, 0, 0xF7, 0, 1, 2}));
    EXPECT_EQ(system.substr(system.size() - 8), bytes({0xF7, 0, 23, 0x84, 0xF7, 0, 0xF7, 0xF7}));
    EXPECT_EQ(system.size(), 4u * (5 + 12 + 1));

    const std::string patch = eventBytesOf(cm6Block(areaNamed("Patch Temporary Area (part1-8-rhythm)"), even, 10), rcp2Layout);
    EXPECT_EQ(patch.substr(0, 20), bytes({0x98, 10, 0, 0, 0xF7, 0, 0x41, 0x10, 0xF7, 0, 0x16, 0x12, 0xF7, 0, 0x83,
                                          0x03, 0xF7, 0, 0, 0}));
    EXPECT_EQ(patch.substr(patch.size() - 8), bytes({0xF7, 0, 0x8F, 0x90, 0xF7, 0, 0x84, 0xF7}));
    EXPECT_EQ(patch.size(), 4u * (5 + 72 + 1));
}

// The records RCP 2.0 keeps (the tables, rests) written back through its layout are
// the same bytes; RCP 3.0 writes the same messages five bytes to a continuation event, after the
// code, the last filled up with F7.
TEST(InsertedEvents, EachLayoutWritesTheMessagesInItsContinuations) {
    std::vector<std::uint8_t> odd(23);
    for (std::size_t i = 0; i < odd.size(); ++i) odd[i] = static_cast<std::uint8_t>(i + 1);
    const InsertedEvent block = cm6Block(areaNamed("System area"), odd, 8);
    const std::vector<EventValues> rests = restEvents(800);
    for (std::span<const EventValues> records : {eventsToWrite(GsSetupEvents), eventsToWrite(Cm64ResetEvents),
                                                 eventsToWrite(LaBankEvents), std::span<const EventValues>(rests)})
        EXPECT_EQ(asText(noza::eventBytes(insertedEvents(records), rcp2Layout)), eventBytes(records));

    const InsertedEvents reset = insertedEvents(eventsToWrite(Cm64ResetEvents));
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].message, (std::vector<std::uint8_t>{0x41, 0x10, 0x16, 0x12, 0x83, 0x7F, 0, 0, 0, 0x84, 0xF7}));
    EXPECT_EQ(asText(noza::eventBytes(reset, rcp3Layout)),
              bytes({0x98, 0, 0, 0, 0, 0, 0xF7, 0x41, 0x10, 0x16, 0x12, 0x83, 0xF7, 0x7F, 0, 0, 0, 0x84, 0xF7, 0xF7,
                     0xF7, 0xF7, 0xF7, 0xF7}));
    // 10 bytes around 23 of data: 33 bytes, seven continuation events.
    const std::string g36Block = eventBytesOf(block, rcp3Layout);
    EXPECT_EQ(g36Block.size(), 6u * (1 + 7));
    EXPECT_EQ(g36Block.substr(0, 18), bytes({0x98, 0, 8, 0, 0, 0, 0xF7, 0x41, 0x10, 0x16, 0x12, 0x83, 0xF7, 0x10,
                                             0, 0, 1, 2}));
    EXPECT_EQ(g36Block.substr(g36Block.size() - 6), bytes({0xF7, 23, 0x84, 0xF7, 0xF7, 0xF7}));
    EXPECT_EQ(noza::eventBytesSize(std::span(&block, 1), rcp3Layout), g36Block.size());
    // RCP 3.0's rests: one note of the whole measure, its step field holds it.
    EXPECT_EQ(asText(noza::eventBytes(restMeasure(800, rcp3Layout), rcp3Layout)),
              bytes({0x3C, 0x40, 0x20, 0x03, 0, 0, 0xFD, 0, 0, 0, 0, 0}));
}

TEST(InsertedEvents, TempoEventsAndPadNote) {
    EXPECT_EQ(eventBytesOf(tempoChange(0x41), rcp2Layout), bytes({0xE7, 0, 0x41, 0}));
    EXPECT_EQ(eventBytesOf(tempoChange(normalTempoRatio), rcp2Layout), bytes({0xE7, 0, 0x40, 0}));
    ConversionOptions slow;
    slow.exclusiveStep = slowExclusiveStep;
    EXPECT_EQ(eventBytesOf(padNote(classicPace({})), rcp2Layout), bytes({0x3C, 0x10, 0, 0x40}));
    EXPECT_EQ(eventBytesOf(padNote(classicPace(slow)), rcp2Layout), bytes({0x3C, 0x14, 0, 0x40}));
}

TEST(AddressReport, LineOfAnArea) {
    EXPECT_EQ(addressReportLine(areaNamed("System area"), 0x80), "0080h:0080h:10 00 00:System area");
    // A row without an address of its own gets dashes in that column, which keeps the columns in
    // place.
    EXPECT_EQ(addressReportLine(Cm64AreaTable.front(), 0), "0000h:0000h:-- -- --:COME ON MUSIC");
}

// Conversions in memory: the song SONG.RCP with SOUND.CM6 beside it.
class Converting : public ::testing::Test {
protected:
    // Runs before each test, so each starts with the CM6 file on the disk; a test that clears the
    // disk has to put it back itself.
    void SetUp() override { disk.files["SOUND.CM6"] = cm6; }

    void convert(const build::SongSpec& song, std::string_view switches = "") {
        convertBytes(build::buildSong(song), switches);
    }
    void convertBytes(std::string song, std::string_view switches = "") {
        disk.files.erase("SONG.OLD");
        progress.log.clear();
        progress.events.clear();
        source = std::move(song);
        disk.files["SONG.RCP"] = source;
        disk.files["NOZA.RCP"] = std::string(1, '\0');
        options = optionsFrom(switches);
        RunFiles run(files);
        CheckedFiles checked = opened(songNames, rcp2Layout);
        convertSong(checked, options, run, progress, diagnostics);
        output = disk.files[options.keepWorkFile ? "NOZA.RCP" : "SONG.RCP"];
    }
    ErrorCode refusal(const build::SongSpec& song, std::string_view switches = "") {
        try {
            convert(song, switches);
        } catch (const NozaError& e) {
            EXPECT_EQ(disk.files["SONG.RCP"], source) << "source changed";
            EXPECT_EQ(disk.files.count("SONG.OLD"), 0u);
            EXPECT_EQ(files.openFiles(), 0);
            return e.code();
        }
        ADD_FAILURE() << "converted what should be refused";
        return 0;
    }
    // The song and the CM6 file read and open, as the input checks hand them on.
    CheckedFiles opened(const FileNames& names, const SongLayout& layout) {
        CheckedFiles checked{names, files.openForReading(names.rcpName), &layout, {}, {}, nullptr, {}, nullptr, {}, {}};
        checked.song->readInto(checked.songCopy, std::numeric_limits<std::size_t>::max());
        checked.songBytes = checked.songCopy;
        if (!options.cm64Reset) {
            checked.cm6 = files.openForReading(names.cm6Name);
            checked.cm6->readInto(checked.cm6Bytes, cm6Format.size());
        }
        return checked;
    }
    const FileNames songNames{"SONG.RCP", "", "SOUND.CM6", "NOZA.RCP", "SONG.OLD", ""};
    static build::SongSpec oneTrack(std::vector<RcpEvent> events) {
        build::SongSpec song;
        song.tracks = {build::TrackSpec{"", std::move(events), {}, true}};
        return song;
    }
    // The records of track 1's inserted measure.
    std::string measure() const {
        const std::size_t start = rcp::firstTrackOffset + rcp::trackHeaderSize;
        return output.substr(start, classicMeasure(options).insertedBytes);
    }
    std::string record(std::size_t index) const { return measure().substr(index * 4, 4); }

    const std::string cm6 = build::buildCm6Image(3);
    MemoryFileServices disk;
    // Works on disk, which therefore has to be declared first: members are built in the order of
    // their declaration.
    test::FaultyFiles files{disk};
    test::RecordingProgress progress;
    Diagnostics diagnostics;
    ConversionOptions options;
    std::string source, output;
};

TEST_F(Converting, SystemAreaAndPatchTemporaryBlocks) {
    convert(oneTrack({}));
    EXPECT_EQ(output.substr(rcp::firstTrackOffset, 2), bytes({0x40, 0xB9}));  // 0030h + B910h
    EXPECT_EQ(record(0), bytes({0xE7, 0, 0x41, 0}));
    // Records 1 to 21 are the GS set-up, 21 * 4 = 84 bytes, and record 22 is the LA bank. The CM6
    // blocks therefore start at record 23.
    EXPECT_EQ(measure().substr(4, 84), eventBytes({GsSetupEvents.begin(), GsSetupEvents.begin() + 21}));
    EXPECT_EQ(record(22), bytes({0xE2, 0, 0, 0x7F}));
    // "System area": 23 bytes from 0080h to 10 00 00, 18 records.
    std::string system = bytes({0x98, 8, 0, 0, 0xF7, 0, 0x41, 0x10, 0xF7, 0, 0x16, 0x12, 0xF7, 0, 0x83, 0x10, 0xF7, 0, 0, 0});
    // The first 22 bytes go in eleven pairs; the 23rd shares its record with the checksum mark.
    for (int i = 0; i < 22; i += 2) system += bytes({0xF7, 0}) + cm6.substr(0x80 + i, 2);
    system += bytes({0xF7, 0}) + cm6.substr(0x80 + 22, 1) + bytes({0x84, 0xF7, 0, 0xF7, 0xF7});
    // 18 records from 23 end at 40, so the next block begins at record 41.
    EXPECT_EQ(measure().substr(23 * 4, 18 * 4), system);
    // "Patch Temporary Area (part1-8-rhythm)": 90h bytes, 78 records ending F7 00 84 F7.
    const std::string patch = measure().substr(41 * 4, 78 * 4);
    EXPECT_EQ(patch.substr(0, 20), bytes({0x98, 8, 0, 0, 0xF7, 0, 0x41, 0x10, 0xF7, 0, 0x16, 0x12, 0xF7, 0, 0x83, 0x03,
                                          0xF7, 0, 0, 0}));
    EXPECT_EQ(patch.substr(20, 4), bytes({0xF7, 0}) + cm6.substr(0xA0, 2));
    EXPECT_EQ(patch.substr(77 * 4), bytes({0xF7, 0, 0x84, 0xF7}));
    const std::string m = measure();
    // The last three records are the pad note, the tempo back at its normal ratio, and the measure
    // end. The ratio must return to 40h here, or the song itself would play at the pseudo tempo.
    EXPECT_EQ(m.substr(m.size() - 12), bytes({0x3C, 0x10, 0, 0x40, 0xE7, 0, 0x40, 0, 0xFD, 0, 0, 0}));
    // substr runs to the end of the output, so this also shows that nothing follows the track's
    // own end event.
    EXPECT_EQ(output.substr(rcp::firstTrackOffset + rcp::trackHeaderSize + m.size()), bytes({0xFE, 0, 0, 0}));
}

TEST_F(Converting, PseudoTempoFollowsTheTimebaseInBothItsHeaderBytes) {
    // At timebase 480 and tempo 120 the ratio at 48, 65, is kept precise by steps five times as
    // long: 5 x 65 x 48 / 480 = 32.5, rounded down. At 96 and tempo 150: 2 x 52 x 48 / 96 = 52.
    struct Case {
        unsigned low, high, tempo, value;
        const char* logged;
        unsigned blockStep;
    } cases[] = {{0xE0, 0x01, 120, 0x20, "20h", 40},
                 {0x60, 0x00, 150, 0x34, "34h", 16},
                 {0x00, 0x00, 120, 0x41, "41h", 8},  // a stored 0 is the classic 48
                 {0x30, 0x00, 120, 0x41, "41h", 8}};
    for (const Case& c : cases) {
        build::SongSpec song = oneTrack({});
        song.tempo = static_cast<std::uint8_t>(c.tempo);
        std::string bytes = build::buildSong(song);
        bytes[0x1C0] = static_cast<char>(c.low);
        bytes[0x1E7] = static_cast<char>(c.high);
        convertBytes(bytes);
        EXPECT_EQ(record(0), test::bytes({0xE7, 0, c.value, 0})) << c.high * 256 + c.low;
        // After the pseudo tempo, the two GS messages and the LA bank: the first CM6 block.
        const std::size_t firstBlock = 1 + recordCount(GsSetupEvents) + recordCount(LaBankEvents);
        EXPECT_EQ(record(firstBlock).substr(0, 2), test::bytes({0x98, c.blockStep})) << c.high * 256 + c.low;
        const std::vector<std::string> lines = {std::string("WRITE_TEMPO;") + c.logged, "TEMPO;78h"};
        EXPECT_NE(std::search(progress.log.begin(), progress.log.end(), lines.begin(), lines.end()), progress.log.end());
        EXPECT_EQ(output.substr(0x1C0, 1), bytes.substr(0x1C0, 1));
        EXPECT_EQ(output.substr(0x1E7, 1), bytes.substr(0x1E7, 1));
    }
}

TEST_F(Converting, OptionsChangeTheMeasure) {
    convert(oneTrack({}), "V");
    // Record 23 starts the first CM6 block, and its step is now 0Ah. The pad note grows with it
    // from 10h to 14h.
    EXPECT_EQ(record(23), bytes({0x98, 0x0A, 0, 0}));
    EXPECT_EQ(measure().substr(measure().size() - 12, 4), bytes({0x3C, 0x14, 0, 0x40}));

    convert(oneTrack({}), "BG");
    // With neither GS set-up nor LA bank the first block follows the tempo directly. Its fourth
    // record holds the first byte of the address, 10h.
    EXPECT_EQ(record(1), bytes({0x98, 8, 0, 0}));
    EXPECT_EQ(record(4), bytes({0xF7, 0, 0x83, 0x10}));  // the "System area" block comes first

    convert(oneTrack({}), "C");
    // With /C the seven reset records follow the GS set-up where no CM6 block is written, and the
    // LA bank comes after the reset.
    std::string expected = bytes({0xE7, 0, 0x41, 0}) + eventBytes({GsSetupEvents.begin(), GsSetupEvents.begin() + 21}) +
                           eventBytes({Cm64ResetEvents.begin(), Cm64ResetEvents.begin() + 7}) +
                           bytes({0xE2, 0, 0, 0x7F, 0x3C, 0x10, 0, 0x40, 0xE7, 0, 0x40, 0, 0xFD, 0, 0, 0});
    EXPECT_EQ(measure(), expected);
}

TEST_F(Converting, TrackHeadsSameMeasureEventsAndTheRest) {
    build::SongSpec song;
    song.tracks = {
        build::TrackSpec{"one", {{0xFC, 0x05, 0x2C, 0x00}, {0x3C, 0xFE, 0x10, 0x40}, {0x3C, 0x20, 0xFC, 0x40}}, {}, true},
        // Its size says 256 bytes: what follows its end-of-track event is the track's too.
        build::TrackSpec{"two", {{0xFC, 0x0A, 0x30, 0x01}, {0xFC, 0xFF, 0x01, 0x02}}, 0x0100, true},
        build::TrackSpec{"", {}, {}, true},
    };
    // FEh and FCh here are no events: what follows the tracks must be copied without being looked
    // at.
    song.trailer = bytes({0x1A, 0xFE, 0, 0, 0, 0xFC});
    convert(song);
    const std::size_t track1 = rcp::firstTrackOffset;
    // The track's own events start behind its header and the inserted measure.
    const std::size_t track1Own = track1 + rcp::trackHeaderSize + 47376;
    // Measure 5 becomes 6, and 002Ch + B910h = B93Ch is stored low byte first. FEh and FCh inside
    // the two notes are a step and a gate time, so they neither end the track nor get moved.
    EXPECT_EQ(output.substr(track1Own, 16),
              bytes({0xFC, 0x06, 0x3C, 0xB9, 0x3C, 0xFE, 0x10, 0x40, 0x3C, 0x20, 0xFC, 0x40, 0xFE, 0, 0, 0}));
    const std::size_t track2 = track1Own + 16;
    EXPECT_EQ(output.substr(track2, 2), bytes({0x18, 0x01}));
    // Only the two bytes of the size change in a track header. Track 1 has four events of its own,
    // so track 2 starts 44 + 4 * 4 bytes after it in the source.
    EXPECT_EQ(output.substr(track2 + 2, 42), source.substr(track1 + 4 * 4 + 44 + 2, 42));
    EXPECT_EQ(output.substr(track2 + 44, 24), bytes({0xE2, 0, 0, 0x7F}) + eventBytes(restEvents(800)));
    // 0130h + 18h = 0148h. In the second event 1FFh + 1 = 200h carries into the two low bits of
    // the third byte, which it shares with the address 0218h: 18h and 2 make 1Ah.
    EXPECT_EQ(output.substr(track2 + 68, 12), bytes({0xFC, 0x0B, 0x48, 0x01, 0xFC, 0x00, 0x1A, 0x02, 0xFE, 0, 0, 0}));
    const std::size_t sourceTrack3 = track1 + 4 * 4 + 44 + 0x0100;
    // Track 2's events end at 44 + 8 + 4 = 56, so 200 of its 256 bytes follow the end event and
    // must arrive unchanged.
    EXPECT_EQ(output.substr(track2 + 80, 0x0100 - 56), source.substr(sourceTrack3 - (0x0100 - 56), 0x0100 - 56));
    const std::size_t track3 = track2 + 0x0100 + 24;
    EXPECT_EQ(output.substr(track3, 2), bytes({0x30, 0x00}));  // an empty track gets nothing
    EXPECT_EQ(output.substr(track3 + 44), bytes({0xFE, 0, 0, 0}) + song.trailer);
    // The song grows by exactly what its tracks gain: the measure in track 1, the rests in track
    // 2, nothing for the empty track.
    EXPECT_EQ(output.size(), source.size() + 47376 + 24);
    EXPECT_EQ(disk.files["SONG.OLD"], source);
    EXPECT_EQ(disk.files.count("NOZA.RCP"), 0u);
}

// The check every converted song must pass tells a song whose sizes lead astray.
TEST(SongWalk, BySizesFindsSizesThatLeadAstray) {
    build::SongSpec song;
    song.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}, build::TrackSpec{"", {}, 80, true}};
    EXPECT_TRUE(build::walksByItsSizes(build::buildSong(song)));
    // Track 1 really has 60 bytes. 40 is less than a track header, 52 and 56 end before the track
    // does, and 200 reaches far beyond it.
    for (std::uint16_t size : {40, 52, 56, 200}) {
        build::SongSpec wrong = song;
        wrong.tracks[0].storedSize = size;
        // Without this the builder would fill the track up to a larger size, and the size would be
        // right again.
        wrong.tracks[0].fillToSize = false;
        EXPECT_FALSE(build::walksByItsSizes(build::buildSong(wrong))) << size;
    }
    song.trackCountByte = 3;  // counts a track the song does not hold
    EXPECT_FALSE(build::walksByItsSizes(build::buildSong(song)));
}

TEST_F(Converting, SameMeasureWithSmallRestMeasure) {
    build::SongSpec song;
    song.tracks = {build::TrackSpec{"", {}, {}, true}, build::TrackSpec{"", {}, {}, true},
                   build::TrackSpec{"", {{0xFC, 0x10, 0x58, 0x02}}, {}, true}};
    convert(song, "CB");
    // The eight bytes of the short rest measure are all that track 3 gains, as /B leaves out the
    // LA bank. So 0258h moves to 0260h, and measure 10h to 11h.
    EXPECT_EQ(output.substr(output.size() - 16), bytes({0x3C, 0x10, 0, 0x40, 0xFD, 0, 0, 0, 0xFC, 0x11, 0x60, 0x02,
                                                        0xFE, 0, 0, 0}));
    const std::vector<std::string> fixup = {
        sjis("＞ＳＡＭＥ　ＭＥＡＳＵＲＥ処理．．．"), sjis("＞小節番号とオフセットアドレスの取得編集書き込み処理開始"),
        "NUMBER;0010h", "OFFSET_ADDRESS;0258h", "NUMBER;0011h", "OFFSET_ADDRESS;0260h", sjis("＞処理終了")};
    // The lines must follow one another without a gap, so the old values are logged before the new
    // ones.
    auto at = std::search(progress.log.begin(), progress.log.end(), fixup.begin(), fixup.end());
    EXPECT_NE(at, progress.log.end());
}

// What the progress screen is told of each track: its sizes and its memo, and whether it is
// an empty track that got nothing (the screen shows such a track's own memo if it has one).
TEST_F(Converting, TracksAreReportedWithTheirSizesAndMemos) {
    build::SongSpec song;
    song.tracks = {build::TrackSpec{"MELODY", build::someNotes(2), {}, true},
                   build::TrackSpec{"NOTHING HERE", {}, {}, true}, build::TrackSpec{"", {}, {}, true},
                   build::TrackSpec{"", build::someNotes(1), {}, true}};
    convert(song);
    // A memo is reported at its full width of 36 characters, with spaces behind a shorter one.
    auto padded = [](std::string memo) {
        memo.resize(36, ' ');
        return memo;
    };
    // Each event is looked for on its own; their order is not checked here. 60 + 47,376 gives
    // B94Ch for track 1, and 56 + 24 gives 50h for track 4.
    for (const std::string& event : std::vector<std::string>{"track 1 size before 003Ch", "track 1 size after B94Ch", "track 1 memo " + padded("MELODY"),
          "track 2 size before 0030h", "track 2 size after 0030h", "track 2 empty, memo " + padded("NOTHING HERE"),
          "track 3 empty, memo " + padded(""), "track 4 size after 0050h", "track 4 memo " + padded(""),
          std::string("all 4 done")})
        EXPECT_NE(std::find(progress.events.begin(), progress.events.end(), event), progress.events.end()) << event;
}

// When an empty track carries the set-up, the screen hears which one before track 1's size is
// written, and sees both tracks worked on like any other.
TEST_F(Converting, TheTrackThatCarriesTheSetUpIsReported) {
    build::SongSpec song;
    song.tracks = {build::TrackSpec{"LONG", build::someNotes(2), 18160, true},
                   build::TrackSpec{"SPARE", {}, {}, true}, build::TrackSpec{"", build::someNotes(1), {}, true}};
    convert(song);
    std::vector<std::string> seen;
    for (const std::string& e : progress.events)
        if (e.rfind("track 1 ", 0) == 0 || e.rfind("track 2 ", 0) == 0) seen.push_back(e);
    // 18,160 is 46F0h; it grows by 32 bytes to 4710h. Track 2 goes from 48 to 47,412 bytes, B934h.
    // Track 1 gets a tempo before and after the rests, and track 2 gets neither tempo nor LA bank.
    const std::vector<std::string> expected{
        "track 1 opened", "track 1 searching", "track 1 found", "track 1 size before 46F0h",
        "track 2 carries the set-up", "track 1 size after 4710h", "track 1 memo " + std::string("LONG") + std::string(32, ' '),
        "track 1 tempo", "track 1 la bank", "track 1 rests", "track 1 tempo", "track 1 copying", "track 1 done",
        "track 2 opened", "track 2 searching", "track 2 size before 0030h", "track 2 size after B934h",
        "track 2 found", "track 2 memo " + std::string("SPARE") + std::string(31, ' '), "track 2 gs setup",
        "track 2 cm6", "track 2 copying", "track 2 done"};
    EXPECT_EQ(seen, expected);
}

// The song is read once, by the input checks: a song that takes its name afterwards (another
// run's result, a new version in which the empty track that is to carry the set-up holds
// events) is not what is converted, nor does it lead the choice of that track astray.
TEST_F(Converting, TheSongConvertedIsTheSongTheChecksRead) {
    build::SongSpec longTrack1;
    longTrack1.tracks = {build::TrackSpec{"LONG", build::someNotes(2), 18160, true}, build::TrackSpec{"", {}, {}, true}};
    build::SongSpec filled = longTrack1;
    // In this version the empty track holds notes, so a conversion that read the song again would
    // find no track for the set-up of a long track 1.
    filled.tracks[1].events = build::someNotes(1);
    for (const build::SongSpec& checkedSong : {oneTrack({}), longTrack1}) {
        disk.files.clear();
        disk.files["SOUND.CM6"] = cm6;
        convert(checkedSong);
        // The result without any exchange of files, to be met again below.
        const std::string expected = output;

        disk.files.clear();
        disk.files["SONG.RCP"] = build::buildSong(checkedSong);
        disk.files["SOUND.CM6"] = cm6;
        options = optionsFrom("");
        RunFiles run(files);
        CheckedFiles checked = checkInputFiles("SONG", options, run, progress, diagnostics);
        // Song and CM6 file are both exchanged between the checks and the conversion. A second
        // reading of either would show in the result.
        disk.files["SONG.RCP"] = build::buildSong(filled);
        disk.files["SOUND.CM6"] = build::buildCm6Image(9);
        convertSong(checked, options, run, progress, diagnostics);
        EXPECT_EQ(disk.files["SONG.RCP"], expected);
        EXPECT_EQ(files.openFiles(), 0);
    }
}

// A song this program converted already is refused before anything is written, whatever the
// options of the first conversion; songs that only look a little like one still convert.
TEST_F(Converting, ASongConvertedAlreadyIsRefused) {
    build::SongSpec longTrack1;
    longTrack1.tracks = {build::TrackSpec{"LONG", build::someNotes(2), 18160, true}, build::TrackSpec{"", {}, {}, true}};
    const auto checkCode = [&](const std::string& song, std::string_view switches) {
        disk.files.clear();
        disk.files["SONG.RCP"] = song;
        disk.files["SONG.CM6"] = cm6;
        ConversionOptions o = optionsFrom(switches);
        o.cm6NameFromRcp = true;  // a converted song names no CM6 file
        RunFiles run(files);
        return codeOf([&] { checkInputFiles("SONG", o, run, progress, diagnostics); });
    };
    for (const char* switches : {"", "B", "G", "BG", "C", "CBG", "V", "CV"}) {
        for (const build::SongSpec& song : {oneTrack(build::someNotes(2)), longTrack1}) {
            SCOPED_TRACE(switches);
            disk.files["SOUND.CM6"] = cm6;
            convert(song, switches);
            const std::string converted = output;
            EXPECT_EQ(checkCode(converted, switches), errorCode::songAlreadyConverted);
            EXPECT_EQ(checkCode(converted, "C"), errorCode::songAlreadyConverted);
            EXPECT_EQ(disk.files["SONG.RCP"], converted);
            EXPECT_EQ(disk.files.count("NOZA.RCP"), 0u);
        }
    }
    // A tempo change and a CM-64 reset of the song's own, or an exclusive of the module's kind
    // that does not follow the pseudo tempo.
    const RcpEvent tempo{0xE7, 0, 0x50, 0};
    std::vector<RcpEvent> ownReset{tempo};
    for (const RcpEvent& e : test::recordsOf(eventsToWrite(Cm64ResetEvents))) ownReset.push_back(e);
    ownReset.back().step = 0x30;
    build::SongSpec own = oneTrack(ownReset);
    build::SongSpec later = oneTrack(build::someNotes(1));
    later.tracks.push_back(build::TrackSpec{"", test::recordsOf(eventsToWrite(Cm64ResetEvents)), {}, true});
    for (const build::SongSpec& song : {own, later}) EXPECT_EQ(checkCode(build::buildSong(song), ""), 0);
}

// The writer takes the track sizes' width from the song's layout: with a size field of four
// bytes (RCP 2.0's bytes 2 and 3 of a track header as its high half) a track 1 of 70,000 bytes
// takes the whole measure and gets a size of four bytes.
TEST_F(Converting, TheWriterFollowsTheLayoutsSizeField) {
    SongLayout wide = rcp2Layout;
    // The size field starts at byte 0 of the track header and is four bytes wide.
    wide.trackSize = {0, 4};
    // 17,488 events of 4 bytes, with 44 bytes of header and 4 for the end event, make 70,000.
    build::TrackSpec first{"LONG", std::vector<RcpEvent>((70000 - 48) / 4, RcpEvent{0x3C, 12, 10, 90}), {}, true};
    // These are the header bytes from the third on. The first two must be 0, since they are now
    // the high half of the size. The length is given because the text holds zero bytes.
    first.headBytes = std::string("\0\0\x05\x0C\0\0", 6);
    build::SongSpec spec;
    spec.tracks = {first, build::TrackSpec{"TWO", build::someNotes(2), {}, true}};
    spec.tracks[1].headBytes = first.headBytes;
    source = build::buildSong(spec);
    // The builder stores sizes of 16 bits, so the four bytes are put in by hand: 70,000 = 11170h,
    // lowest byte first.
    source.replace(1414, 4, bytes({0x70, 0x11, 0x01, 0x00}));  // 70,000
    disk.files["SONG.RCP"] = source;
    disk.files["NOZA.RCP"] = std::string(1, '\0');
    RunFiles run(files);
    // convert() always opens with the usual layout, so the steps are written out here with the
    // wide one.
    CheckedFiles checked = opened(songNames, wide);
    convertSong(checked, options, run, progress, diagnostics);
    output = disk.files["SONG.RCP"];
    // 70,000 + 47,376 is far beyond 65,535, yet track 1 keeps the whole measure: the limit comes
    // from the width of the field, and no empty track is needed.
    ASSERT_EQ(output.size(), source.size() + 47376 + 24);
    EXPECT_EQ(output.substr(1414, 8), bytes({0x80, 0xCA, 0x01, 0x00, 0x05, 0x0C, 0, 0}));  // 70,000 + 47,376
    EXPECT_EQ(output.substr(1414 + 44, 4), bytes({0xE7, 0, 0x41, 0}));
    const std::size_t track2 = 1414 + 70000 + 47376;
    EXPECT_EQ(output.substr(track2, 4), bytes({60 + 24, 0, 0, 0}));
    // The log shows the sizes in four digits, and in as many more as they need.
    const std::vector<std::string> sizes{"DATA_SIZE;11170h", "DATA_SIZE;1CA80h"};
    EXPECT_NE(std::search(progress.log.begin(), progress.log.end(), sizes.begin(), sizes.end()), progress.log.end());
}

TEST_F(Converting, KeepWorkFileRenamesNothing) {
    convert(oneTrack({}), "R");
    EXPECT_EQ(disk.files["SONG.RCP"], source);
    // The song keeps its name and contents; the result is only in the work file.
    EXPECT_EQ(disk.files.count("SONG.OLD"), 0u);
    EXPECT_EQ(output.size(), source.size() + 47376);
}

TEST_F(Converting, RefusalsRemoveThePartialWorkFile) {
    struct Case {
        const char* what;
        build::SongSpec song;
        ErrorCode code;
    };
    // Track 1 is an empty track that takes the measure, so the fault put into track 2 is the only
    // one in the song.
    auto withTrack = [](std::vector<RcpEvent> events, std::optional<std::uint16_t> size = {}, bool end = true) {
        build::SongSpec s = oneTrack({});
        s.tracks.push_back(build::TrackSpec{"", std::move(events), size, end});
        return s;
    };
    build::SongSpec tempoZero = oneTrack({});
    tempoZero.tempo = 0;
    build::SongSpec big = oneTrack(build::someNotes(2));
    // One byte over the limit, and the song has no empty track that could carry the set-up
    // instead.
    big.tracks[0].storedSize = 18160;
    Case cases[] = {
        {"track 1 over 18,159 bytes", big, errorCode::valueTooLarge},
        {"later track over 65,535", withTrack({}, 0xFFF0), errorCode::valueTooLarge},
        {"measure number 1023", withTrack({{0xFC, 0xFF, 0x03, 0x00}}), errorCode::valueTooLarge},
        {"offset past 65,535", withTrack({{0xFC, 0x00, 0xFC, 0xFF}}), errorCode::valueTooLarge},
        {"song ends inside a track", withTrack(build::someNotes(2), {}, false), errorCode::sourceEndsInsideTrack},
        {"tempo 0", tempoZero, errorCode::tempoZero},
    };
    // In the second case FFF0h + 24 = 10008h is too large for a size, and in the fourth FFFCh + 24
    // is too large for an offset. Each is found only after the work on the song has begun, so the
    // work file has to be gone afterwards.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(c.song), c.code);
        EXPECT_EQ(disk.files.count("NOZA.RCP"), 0u);
    }
    // A song cut inside a track header.
    build::SongSpec cut = oneTrack({});
    // The count announces a second track, but the five bytes after track 1 hold only its size and
    // three bytes of its header.
    cut.trackCountByte = 2;
    cut.trailer = bytes({0x40, 0x00, 1, 2, 3});
    EXPECT_EQ(refusal(cut), errorCode::sourceEndsInsideTrack);
    // 18,159 bytes still fit.
    build::SongSpec largest = oneTrack(build::someNotes(2));
    largest.tracks[0].storedSize = 18159;
    convert(largest);
    // 18,159 + 47,376 = 65,535: the size field is filled to its last value.
    EXPECT_EQ(output.substr(rcp::firstTrackOffset, 2), bytes({0xFF, 0xFF}));
}

// A song cut short inside its header (with /C the input checks read only its signature) is
// logged up to the step that finds the cut, with the values it read before it.
TEST_F(Converting, ASongCutInItsHeaderIsLoggedUpToTheCut) {
    build::SongSpec song = oneTrack({});
    song.tempo = 0x64;
    const std::string whole = build::buildSong(song);
    // The log shows the title with all its padding, 64 characters.
    const std::string title = "TITLE;NOZA TEST SONG" + std::string(50, ' ');
    struct Case {
        std::size_t length;
        std::vector<std::string> lastLines;
    } cases[] = {
        {90, {sjis("＞タイトル名の手前までベタコピー処理開始"), sjis("＞処理終了"), sjis("＞タイトル名の取得処理開始")}},
        {460, {title, sjis("＞処理終了"), sjis("＞ＴＥＭＰＯの手前までベタコピー処理開始"), sjis("＞処理終了"),
               sjis("＞ＴＥＭＰＯの取得処理開始"), "TEMPO;64h", sjis("＞処理終了"),
               sjis("＞ファイル名の手前までベタコピー処理開始"), sjis("＞処理終了"),
               sjis("＞ファイル名の部分を削除した書き込み処理開始")}},
        {1000, {"TOTAL_TRACK;01h", sjis("＞処理終了"), sjis("＞トラックデータ手前までベタコピー処理開始")}},
    };
    // 90 bytes end inside the title, so no title line may appear. 460 bytes include title and
    // tempo but stop before the file name part is done, and 1000 include the track count but not
    // the whole header.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(codeOf([&] { convertBytes(whole.substr(0, c.length), "C"); }), errorCode::sourceEndsInsideTrack);
        // Without enough lines the iterator below would start before the beginning of the log.
        ASSERT_GE(progress.log.size(), c.lastLines.size());
        EXPECT_EQ(std::vector<std::string>(progress.log.end() - static_cast<std::ptrdiff_t>(c.lastLines.size()),
                                           progress.log.end()),
                  c.lastLines);
        EXPECT_EQ(disk.files.count("NOZA.RCP"), 0u);
    }
}

TEST_F(Converting, AFailingDiskTakesThePartialFilesAway) {
    build::SongSpec song = oneTrack(build::someNotes(3));
    song.tracks.push_back(build::TrackSpec{"", build::someNotes(2), {}, true});
    song.trailer = std::string(100, 'x');
    const std::size_t before = files.bytesWritten();
    // A run without a full disk, to learn how many bytes a conversion with the report writes.
    convert(song, "AR");
    const std::size_t all = files.bytesWritten() - before;
    // The disk fills up in the CM6 blocks with the report open, in track 2, in the final copy.
    const std::size_t sizes[] = {20000, all - 150, all - 10};
    for (ErrorCode code : {errorCode::diskFull, errorCode::diskNotReady, errorCode::permissionDenied,
                           errorCode::illegalFunctionCall}) {
        for (std::size_t space : sizes) {
            SCOPED_TRACE(testing::Message() << "code " << int(code) << ", " << space << " bytes");
            // The first run leaves its report behind; it has to go, so that a report found later
            // is the failed run's own.
            disk.files.erase("NOZA.ADR");
            // The limit is compared with all bytes written since the start of the test, so the
            // room for this run is added to what was written so far.
            files.diskSpace = files.bytesWritten() + space;
            files.writeFailure = code;
            EXPECT_EQ(refusal(song, "A"), code);
            EXPECT_EQ(disk.files.count("NOZA.RCP"), 0u);
            EXPECT_EQ(disk.files.count("NOZA.ADR"), 0u);
        }
    }
    // A removal that fails too does not hide the first failure.
    files.removeFailure = errorCode::diskNotReady;
    files.diskSpace = files.bytesWritten() + 20000;
    files.writeFailure = errorCode::diskFull;
    EXPECT_EQ(refusal(song, "A"), errorCode::diskFull);
}

TEST_F(Converting, SongKeepsItsNameUntilTheConvertedSongReplacesIt) {
    for (bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks);
        // The song must end up the same whether or not the file system can give a file a second
        // name.
        files.hardLinks = hardLinks;
        convert(oneTrack({}));
        EXPECT_EQ(disk.files["SONG.OLD"], source);
        EXPECT_EQ(output.size(), source.size() + 47376);
        EXPECT_EQ(disk.files.count("NOZA.RCP"), 0u);
    }
}

TEST_F(Converting, RenameOntoAnExistingOldFile) {
    source = build::buildSong(oneTrack({}));
    disk.files["SONG.RCP"] = source;
    disk.files["SONG.OLD"] = "old";
    options = optionsFrom("");
    RunFiles run(files);
    CheckedFiles checked = opened(songNames, rcp2Layout);
    EXPECT_THROW(convertSong(checked, options, run, progress, diagnostics), NozaError);
    EXPECT_EQ(disk.files["SONG.RCP"], source);
    EXPECT_EQ(disk.files["SONG.OLD"], "old");
    EXPECT_EQ(disk.files["NOZA.RCP"].size(), source.size() + 47376);
    EXPECT_EQ(progress.log.back(), "RENAME_FILE;SONG.RCP AS SONG.OLD");
}

}  // namespace
}  // namespace noza
