// The conversion alone, in memory: song bytes and the CM6 file's image in, the converted bytes
// or the refusal and the events out, with no file, no name and no disk. The converted songs are
// read by the tests' own player, never by the converter's code.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "tests/support/documented_areas.h"
#include "tests/support/song_player.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using Bytes = std::vector<std::uint8_t>;
Bytes bytesOf(const std::string& s) { return {s.begin(), s.end()}; }
std::string textOf(const Bytes& b) { return {b.begin(), b.end()}; }

// Every event, as a short line: "+title 2", "-title 0", "open 2", "part System area"...
class RecordedEvents final : public ConversionEvents {
public:
    void stepBegun(ConversionStep step, int track) override {
        open.push_back({step, track});
        all.push_back("+" + std::to_string(static_cast<int>(step)) + " " + std::to_string(track));
    }
    void stepEnded(ConversionStep step, int track) override {
        // Steps nest: a step ends before the one it was begun in.
        if (open.empty() || open.back().step != step || open.back().track != track) unbalanced = true;
        if (!open.empty()) open.pop_back();
    }
    void titleRead(std::string_view t) override { title = t; }
    void trackOpened(int track) override { opened.push_back(track); }
    void setupPartReached(const SetupPart& part) override { parts += 1, sent += part.isSent() ? 1 : 0; }
    void allTracksDone(int count) override { done = count; }

    struct Open {
        ConversionStep step;
        int track;
    };
    std::vector<Open> open;  // begun and not ended yet
    std::vector<std::string> all;
    bool unbalanced = false;
    std::string title;
    std::vector<int> opened;
    int parts = 0, sent = 0, done = 0;
};

const std::string& cm6File() {
    static const std::string cm6 = build::buildCm6Image(5);
    return cm6;
}

std::string rcp2Song() {
    build::SongSpec spec;
    spec.title = "IN MEMORY";
    const std::vector<RcpEvent> two = {{0x30, 24, 20, 90}, {0xFD, 0, 0, 0}, {0xFC, 0, 0x2C, 0}, {0xFD, 0, 0, 0}};
    spec.tracks = {build::TrackSpec{"ONE", build::someNotes(3, 0x48), {}, true}, build::TrackSpec{"TWO", two, {}, true},
                   build::TrackSpec{"", {}, {}, true}};
    spec.trailer = "AFTER THE TRACKS";
    return build::buildSong(spec);
}

std::string g36Song() {
    build::G36SongSpec spec;
    spec.title = "IN MEMORY";
    spec.trackCount = 18;
    spec.tracks = {build::g36Track("ONE", build::someG36Notes(3, 0x48)),
                   build::g36Track("TWO", {{0x30, 90, 96, 90}, {0xFD, 0, 0, 0}, {0xFC, 0, 1, 0x30}})};
    return build::buildG36Song(spec);
}

struct Format {
    const char* name;
    const SongLayout& layout;
    std::string (*song)();
};
const Format formats[] = {{"RCP 2.0", rcp2Layout, rcp2Song}, {"RCP 3.0", rcp3Layout, g36Song}};

ConversionOptions optionsOf(const std::string& switches) {
    ConversionOptions o;
    o.cm64Reset = switches.find("/C") != std::string::npos;
    o.bank127 = switches.find("/B") == std::string::npos;
    o.gsSetup = switches.find("/G") == std::string::npos;
    o.exclusiveStep = switches.find("/V") != std::string::npos ? slowExclusiveStep : normalExclusiveStep;
    return o;
}

// The song converted with the CM6 file's image in memory plays as the song did, a measure later,
// after a set-up that leaves the CM-64 holding the CM6 file; the header keeps its title and drops
// the CM6 name; every step that is begun is ended, each track is opened once and in order, and
// every part of the file up to its end is told.
TEST(CoreConversion, ConvertsSongBytesInMemory) {
    const Bytes cm6 = bytesOf(cm6File());
    const SetupImage image = setupImageOf(cm6Format, cm6);
    for (const Format& f : formats) {
        for (const std::string switches : {"", "/C", "/V /B /G"}) {
            SCOPED_TRACE(std::string(f.name) + " " + switches);
            const std::string source = f.song();
            const ConversionOptions options = optionsOf(switches);
            RecordedEvents events;
            const std::span<const SetupImage> setups =
                options.cm64Reset ? std::span<const SetupImage>() : std::span(&image, 1);
            const ConvertedSong converted = convert(bytesOf(source), f.layout, setups, options, events);
            ASSERT_FALSE(converted.refusal);

            const test::Playback before = test::playSong(source), after = test::playSong(textOf(converted.bytes));
            ASSERT_TRUE(after.wellFormed) << after.fault;
            ASSERT_EQ(after.notes.size(), before.notes.size());
            for (std::size_t i = 0; i < before.notes.size(); ++i)
                EXPECT_EQ(after.notes[i].tick, before.notes[i].tick + after.firstMeasureEndTick) << "note " << i;
            const test::ModuleMemory memory = test::cm64Memory(after.exclusives);
            EXPECT_EQ(memory.badChecksums, 0);
            if (!options.cm64Reset) {
                EXPECT_EQ(test::cm6MemoryMismatch(memory, cm6File()), "");
            }

            const std::string out = textOf(converted.bytes);
            EXPECT_EQ(out.substr(0, 0x20), source.substr(0, 0x20));  // the signature
            EXPECT_EQ(out.substr(f.layout.cm6FileName.offset, f.layout.cm6FileName.width),
                      std::string(f.layout.cm6FileName.width, '\0'));
            EXPECT_TRUE(events.title.starts_with("IN MEMORY"));

            EXPECT_FALSE(events.unbalanced);
            EXPECT_TRUE(events.open.empty());
            std::vector<int> inOrder;
            for (int t = 1; t <= static_cast<int>(f.layout.tracks(std::span(converted.bytes))); ++t) inOrder.push_back(t);
            EXPECT_EQ(events.opened, inOrder);
            EXPECT_EQ(events.done, static_cast<int>(inOrder.size()));
            // Every part before the end row, the sent ones as the documented areas count them.
            EXPECT_EQ(events.parts, options.cm64Reset ? 0 : static_cast<int>(cm6Format.areas.size()) - 1);
            EXPECT_EQ(events.sent, options.cm64Reset ? 0 : static_cast<int>(test::documentedSentAreas));
        }
    }
    // What follows the last track stays as it was.
    RecordedEvents events;
    const ConvertedSong c = convert(bytesOf(rcp2Song()), rcp2Layout, std::span(&image, 1), {}, events);
    EXPECT_TRUE(textOf(c.bytes).ends_with("AFTER THE TRACKS"));
}

// A song that cannot be converted comes back as a value: its code, track, step and place, the
// step that refuses it begun and never ended, the work values as they stood there.
TEST(CoreConversion, ARefusalIsAValueWithItsPlace) {
    const Bytes cm6 = bytesOf(cm6File());
    const SetupImage image = setupImageOf(cm6Format, cm6);

    build::SongSpec plain;
    plain.tracks = {build::TrackSpec{"ONE", build::someNotes(3), {}, true},
                    build::TrackSpec{"TWO", build::someNotes(2), {}, true}};
    const std::string song = build::buildSong(plain);
    build::SongSpec tempo0 = plain;
    tempo0.tempo = 0;
    build::SongSpec crowded = plain;  // track 1 cannot take the measure, and no track is empty
    crowded.tracks[0].storedSize = 18160;
    // Track 2 begins where track 1's stored size (its first two bytes, low byte first) ends it.
    const std::uint32_t track2 = rcp::firstTrackOffset + static_cast<std::uint8_t>(song[rcp::firstTrackOffset]) +
                                 256u * static_cast<std::uint8_t>(song[rcp::firstTrackOffset + 1]);

    struct Case {
        const char* name;
        std::string bytes;
        PlanRefusal refusal;
        ConversionStep openStep;
    } cases[] = {
        {"tempo 0", build::buildSong(tempo0), {errorCode::tempoZero, 1, PlanStep::pseudoTempo, 0},
         ConversionStep::pseudoTempo},
        {"cut in the title", song.substr(0, 0x30),
         {errorCode::sourceEndsInsideTrack, 0, PlanStep::header, static_cast<std::uint32_t>(HeaderPart::title)},
         ConversionStep::title},
        {"cut in track 2's size", song.substr(0, track2 + 1), {errorCode::sourceEndsInsideTrack, 2, PlanStep::trackSize, 0},
         ConversionStep::trackSize},
        {"track 1 too long", build::buildSong(crowded), {errorCode::valueTooLarge, 1, PlanStep::setupTrackSearch, 0},
         ConversionStep::setupTrackSearch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedEvents events;
        const ConvertedSong converted = convert(bytesOf(c.bytes), rcp2Layout, std::span(&image, 1), {}, events);
        ASSERT_TRUE(converted.refusal);
        EXPECT_EQ(*converted.refusal, c.refusal);
        ASSERT_FALSE(events.open.empty());
        EXPECT_EQ(events.open.back().step, c.openStep);
        EXPECT_EQ(events.open.back().track, static_cast<int>(c.refusal.track));
        EXPECT_FALSE(events.unbalanced);
        EXPECT_EQ(events.done, 0);
    }
}

// A sink whose write fails (a full disk, say) ends the conversion with its own fault, and the
// work values stand where the conversion had come to, for the report of that fault.
TEST(CoreConversion, AFailingSinkLeavesTheWorkValuesWhereTheyWere) {
    struct FullDisk final : ByteSink {
        std::size_t written = 0, limit = 0;
        void write(std::span<const std::uint8_t> bytes) override {
            if (written + bytes.size() > limit) throw std::runtime_error("disk full");
            written += bytes.size();
        }
    };
    const Bytes cm6 = bytesOf(cm6File());
    const SetupImage image = setupImageOf(cm6Format, cm6);
    const Bytes song = bytesOf(rcp2Song());
    for (std::size_t limit : {std::size_t{0x100}, song.size()}) {
        SCOPED_TRACE(limit);
        FullDisk disk;
        disk.limit = limit;
        RecordedEvents events;
        ConversionValues values;
        EXPECT_THROW(convert(song, rcp2Layout, std::span(&image, 1), {}, events, disk, values), std::runtime_error);
        // Every byte the sink took was counted, and the header was passed.
        EXPECT_GE(values.loopCounter, 1);
        EXPECT_EQ(values.trackCount, limit < rcp::headerSize ? 0 : 3);
        EXPECT_EQ(events.done, 0);
    }
}

}  // namespace
}  // namespace noza
