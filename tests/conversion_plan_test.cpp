// The plan of a conversion, made from a song's bytes alone: no file is read or written. The sizes
// expected are those the README gives for the full CM6 file: the whole measure of 47,376 bytes
// (132 with /C), 24 bytes of LA bank and rests for every other track that holds events (20 with
// /B; with /C the measure lasts 16 steps, one silent note and a measure end: 12 bytes), and when
// an empty track carries the set-up, 47,364 bytes there and the 32 bytes of the tempo measure in
// track 1 (28 with /B, 20 with /C).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conversion_plan.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using build::SongSpec;
using build::TrackSpec;

// This is B910h, the number behind most limits in these tests. A track size field of 16 bits ends
// at 65,535, so track 1 can hold at most 65,535 - 47,376 = 18,159 bytes and still take the
// measure.
constexpr std::uint32_t wholeMeasure = 47376;
// Six events of four bytes: the LA bank, four events of rests and the measure end. Without the
// bank event, five are left, which is why the /B cases expect rests - 4.
constexpr std::uint32_t rests = 24;
constexpr std::uint32_t shortRests = 12;  // /C
// Twelve bytes less than the whole measure, because the two tempo events and the LA bank event
// stay in track 1. The bank event is not part of it, so /B leaves this number unchanged.
constexpr std::uint32_t setupPart = 47364;
// The rests of the other tracks plus two tempo events of four bytes, one before and one after
// them: 24 + 8 = 32. With /C the same sum is 12 + 8 = 20.
constexpr std::uint32_t tempoMeasure = 32;

// Each switch is one capital letter found anywhere in the string, so "CB" sets two. B and G turn
// off something that is on by default, hence the test for npos; C turns something on, and V makes
// the exclusive step 10 instead of 8. Other letters are ignored.
ConversionOptions optionsFrom(std::string_view switches) {
    ConversionOptions o;
    o.bank127 = switches.find('B') == std::string_view::npos;
    o.cm64Reset = switches.find('C') != std::string_view::npos;
    o.gsSetup = switches.find('G') == std::string_view::npos;
    o.exclusiveStep = switches.find('V') != std::string_view::npos ? 10 : 8;
    return o;
}

// The three bytes hold a measure number and an offset packed together: the measure is b1 plus the
// two low bits of b2 as its high bits, the offset is b2 without those bits plus b3 as its high
// byte. FFh 01h 02h is thus measure 1FFh at offset 0200h.
RcpEvent sameMeasure(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) { return {0xFC, b1, b2, b3}; }
// The track takes 44 bytes before its events, then four bytes for each note, four for one more
// event and four for the end-of-track event. Two notes therefore make 60 bytes, one makes 56 and
// three make 64; cut positions and offsets below are counted from these sizes.
TrackSpec notes(int count = 2) { return {"", build::someNotes(count), {}, true}; }
TrackSpec empty() { return {"", {}, {}, true}; }
// Changes what the size field says and leaves the events alone. A size above the real one makes a
// longer track whose extra bytes follow the end event, unless fillToSize is cleared; a size below
// it makes events that run past their track.
TrackSpec sized(TrackSpec t, std::uint16_t size) {
    t.storedSize = size;
    return t;
}
TrackSpec withEvents(std::vector<RcpEvent> events) { return {"", std::move(events), {}, true}; }
SongSpec songOf(std::vector<TrackSpec> tracks) {
    SongSpec s;
    s.tracks = std::move(tracks);
    return s;
}
// The options and the set-ups must come from the same switches, since the planned sizes depend on
// both.
ConversionPlan planOf(const std::string& song, std::string_view switches = "") {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(song.data());
    return planConversion(std::span<const std::uint8_t>(bytes, song.size()), optionsFrom(switches), rcp2Layout,
                          test::setupsFor(optionsFrom(switches)));
}
// The built song is a temporary that is gone when this returns, so the tests that use this
// overload rely on a plan that stays valid without the song's bytes.
ConversionPlan planOf(const SongSpec& song, std::string_view switches = "") {
    return planOf(build::buildSong(song), switches);
}

std::vector<std::uint32_t> gains(const ConversionPlan& plan) {
    std::vector<std::uint32_t> g;
    for (const TrackPlan& t : plan.tracks) g.push_back(t.added);
    return g;
}

TEST(ConversionPlan, WhereTheSetUpGoesAndWhatEachTrackGains) {
    // The empty tracks are 7, 14, 21, 28 and 35. Track 1 is given 30,000 bytes because 30,000 +
    // 47,376 is beyond 65,535, which forces the set-up out of it.
    SongSpec thirtySix;
    for (int n = 1; n <= 36; ++n) thirtySix.tracks.push_back(n % 7 == 0 ? empty() : notes(1));
    thirtySix.tracks[0] = sized(notes(), 30000);
    std::vector<std::uint32_t> thirtySixGains(36, rests);
    thirtySixGains[0] = tempoMeasure;
    // The empty tracks are set to 0 first and the carrying track is filled in afterwards; the
    // other way round, the loop would wipe out the entry of track 35.
    for (int n = 7; n <= 35; n += 7) thirtySixGains[n - 1] = 0;
    thirtySixGains[34] = setupPart;
    // A track of size 48 whose first event is no end-of-track event is no empty track.
    TrackSpec notQuiteEmpty = sized(notes(1), 48);
    // Without this the builder would be free to fit the bytes to the stored size. The track has to
    // say 48 while its events really go on to byte 56.
    notQuiteEmpty.fillToSize = false;

    // Tracks are numbered from 1 in setupTrack, while gains is indexed from 0. The sizes in the
    // cases sit on both sides of a limit: 18,159 + 47,376 = 65,535 still fits and 18,160 does not;
    // with /C, 65,452 + 132 is too much, but 65,452 + 20 fits; 65,503 + 32 is exactly 65,535.
    struct Case {
        const char* what;
        SongSpec song;
        const char* switches;
        std::uint32_t setupTrack;
        std::vector<std::uint32_t> gains;
    } cases[] = {
        {"one track", songOf({notes()}), "", 1, {wholeMeasure}},
        {"an empty track gets nothing", songOf({notes(), empty(), notes(1)}), "", 1, {wholeMeasure, 0, rests}},
        {"an empty track 1 still takes the measure", songOf({empty(), notes()}), "", 1, {wholeMeasure, rests}},
        {"/B", songOf({notes(), notes()}), "B", 1, {wholeMeasure - 4, rests - 4}},
        {"/G", songOf({notes(), notes()}), "G", 1, {wholeMeasure - 84, rests}},
        {"/C", songOf({notes(), notes()}), "C", 1, {132, shortRests}},
        {"/V: the same bytes, longer rests", songOf({notes(), notes()}), "V", 1, {wholeMeasure, rests}},
        {"track 1 of 18,159 bytes still takes it", songOf({sized(notes(), 18159), empty()}), "", 1, {wholeMeasure, 0}},
        {"track 1 of 18,160 bytes: the last empty track carries it",
         songOf({sized(notes(), 18160), empty(), notes(), empty(), notes()}), "", 4,
         {tempoMeasure, 0, rests, setupPart, rests}},
        {"/B with an empty track carrying it", songOf({sized(notes(), 19444), notes(), empty()}), "B", 3,
         {tempoMeasure - 4, rests - 4, setupPart}},
        {"/C with track 1 of 65,452 bytes", songOf({sized(notes(), 65452), empty(), notes()}), "C", 2,
         {20, 132 - 12, shortRests}},
        {"track 1 reaches FFFFh with the tempo measure", songOf({sized(notes(), 65503), empty()}), "", 2,
         {tempoMeasure, setupPart}},
        {"thirty-six tracks: the last empty one is track 35", thirtySix, "", 35, thirtySixGains},
        {"the last of two empty tracks", songOf({sized(notes(), 19444), empty(), empty(), notes()}), "", 3,
         {tempoMeasure, 0, setupPart, rests}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConversionPlan plan = planOf(c.song, c.switches);
        EXPECT_FALSE(plan.refusal);
        // Checked apart from the gains, so that a set-up planned for the wrong track is told from
        // one of the wrong size.
        EXPECT_EQ(plan.setupTrack, c.setupTrack);
        EXPECT_EQ(gains(plan), c.gains);
    }
    // The passed-over track is refused later, for its events run past its size.
    const ConversionPlan passedOver = planOf(songOf({sized(notes(), 19444), empty(), notQuiteEmpty}));
    EXPECT_EQ(passedOver.setupTrack, 2u);
    // The first event, at 44, still fits in the 48 bytes. The next one would begin at 48, where
    // the track is already over, so that is the place reported.
    EXPECT_EQ(passedOver.refusal, (PlanRefusal{205, 3, PlanStep::event, 48}));
}

// One measure is put in front of each track that holds events, so a repeat's measure number grows
// by one and its offset by the bytes its own track gains. Offsets count from the start of the
// track, with the first event at 44.
TEST(ConversionPlan, SameMeasureTargetsMovePastWhatTheirTrackGains) {
    struct Move {
        std::uint32_t track, offset, measure, address, movedMeasure, movedAddress;
    };
    // In the first case the note at offset 48 of track 2 has FCh as its third byte; only the first
    // byte of an event makes it a repeat, so just 44 and 52 are expected. In the last case 46ECh +
    // B910h = FFFCh, and measure 1022 becomes 1023, the largest that ten bits hold.
    struct Case {
        const char* what;
        SongSpec song;
        const char* switches;
        std::vector<Move> moves;
    } cases[] = {
        {"in track 1 and a later track",
         songOf({withEvents({{0x3C, 1, 2, 3}, sameMeasure(0x05, 0x2C, 0x00)}),
                 withEvents({sameMeasure(0x0A, 0x30, 0x01), {0x3C, 0x20, 0xFC, 0x40}, sameMeasure(0xFF, 0x01, 0x02)})}),
         "",
         {{1, 48, 5, 0x2C, 6, 0x2C + wholeMeasure},
          {2, 44, 0x0A, 0x130, 0x0B, 0x130 + rests},
          {2, 52, 0x1FF, 0x200, 0x200, 0x200 + rests}}},
        {"/C /B", songOf({withEvents({sameMeasure(0x00, 0x00, 0x00)}), withEvents({sameMeasure(0x10, 0x58, 0x02)})}),
         "CB", {{1, 44, 0, 0, 1, 132 - 4}, {2, 44, 0x10, 0x258, 0x11, 0x258 + shortRests - 4}}},
        {"track 1 moves by the tempo measure when an empty track carries the set-up",
         songOf({sized(withEvents({{0x3C, 1, 2, 3}, {0x3C, 1, 2, 3}, sameMeasure(0x05, 0x2C, 0x00)}), 19444), empty()}),
         "", {{1, 52, 5, 0x2C, 6, 0x2C + tempoMeasure}}},
        {"the largest values that still fit",
         songOf({withEvents({sameMeasure(0x05, 0xEC, 0x46)}), withEvents({sameMeasure(0xFE, 0x07, 0x00)})}), "",
         {{1, 44, 5, 0x46EC, 6, 0xFFFC}, {2, 44, 1022, 4, 1023, 4 + rests}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConversionPlan plan = planOf(c.song, c.switches);
        EXPECT_FALSE(plan.refusal);
        std::vector<Move> found;
        // The repeats are gathered in track order and, within a track, in the order planned, so
        // the expected list must follow the same order.
        for (std::uint32_t t = 0; t < plan.tracks.size(); ++t)
            for (const SameMeasureMove& m : plan.tracks[t].sameMeasures) {
                ASSERT_FALSE(plan.tracks[t].lastRepeatStays);
                // The plan keeps the values as they stand in the source and works out the moved
                // ones on request. The track plan is asked because the shift differs from track to
                // track.
                const SameMeasureFields moved = plan.tracks[t].moved(m);
                found.push_back({t + 1, m.offset, m.before.measureNumber, m.before.offsetAddress, moved.measureNumber,
                                 moved.offsetAddress});
            }
        // Stops here on a different count, since the loop below indexes the expected moves by the
        // position of the found ones.
        ASSERT_EQ(found.size(), c.moves.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            const Move& f = found[i];
            const Move& e = c.moves[i];
            // Move has no comparison of its own. Six numbers in a vector can be compared at once,
            // and a failure prints them all.
            EXPECT_EQ(std::vector<std::uint32_t>({f.track, f.offset, f.measure, f.address, f.movedMeasure, f.movedAddress}),
                      std::vector<std::uint32_t>({e.track, e.offset, e.measure, e.address, e.movedMeasure, e.movedAddress}))
                << "move " << i;
        }
    }
}

// Each track's place in the song, where its events end, and where what follows the tracks begins.
TEST(ConversionPlan, TracksAreWalkedByTheirSizes) {
    // The second track says 0x100 bytes but its events end at 56, so the next start is right only
    // if the walk goes by the size field and not by the end-of-track event.
    SongSpec song = songOf({notes(3), sized(notes(1), 0x100), empty(), notes(2)});
    song.trackCountByte = 3;  // the fourth track is only bytes after the song's tracks
    song.trailer = "AFTER";
    const ConversionPlan plan = planOf(song);
    ASSERT_FALSE(plan.refusal);
    // The loop below reads three entries, so a shorter list has to end the test here.
    ASSERT_EQ(plan.tracks.size(), 3u);
    // The tracks begin right after the 1,414 bytes of the song's header, and each start is the one
    // before plus that track's size: 1414, 1478, 1734.
    const std::uint32_t starts[] = {1414, 1414 + 64, 1414 + 64 + 0x100};
    const std::uint32_t sizes[] = {64, 0x100, 48};
    const std::uint32_t ends[] = {64, 56, 48};  // past the end-of-track event
    const bool empties[] = {false, false, true};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(plan.tracks[i].start, starts[i]);
        EXPECT_EQ(plan.tracks[i].size, sizes[i]);
        EXPECT_EQ(plan.tracks[i].eventsEnd, ends[i]);
        EXPECT_EQ(plan.tracks[i].empty, empties[i]);
    }
    // This is 1,782, the first byte of the uncounted fourth track. What lies from here on does not
    // belong to the counted tracks, even where it looks like one.
    EXPECT_EQ(plan.tracksEnd, 1414u + 64 + 0x100 + 48);
    EXPECT_EQ(plan.trackCount, 3u);
    EXPECT_EQ(plan.tempo, 120);
    EXPECT_EQ(plan.timebase, 48u);
    // The title field is 64 bytes wide and keeps its padding: 14 characters and 50 blanks.
    EXPECT_EQ(plan.title, std::string("NOZA TEST SONG") + std::string(50, ' '));

    SongSpec zero = songOf({notes()});
    zero.trackCountByte = 0;  // stands for 18
    zero.timebase = 0;        // stands for 48
    // Seventeen empty tracks after the first give the song the 18 tracks that its count byte of 0
    // promises; with fewer, the walk would run off the end of the song.
    for (int n = 2; n <= 18; ++n) zero.tracks.push_back(empty());
    const ConversionPlan eighteen = planOf(zero);
    EXPECT_EQ(eighteen.trackCount, 18u);
    EXPECT_EQ(eighteen.timebase, 48u);
    EXPECT_EQ(eighteen.tracks.size(), 18u);
}

// A song cut short in its header keeps the values that stand before the cut, which are logged
// before it is refused.
TEST(ConversionPlan, AHeaderCutShortKeepsTheValuesBeforeTheCut) {
    SongSpec spec = songOf({notes()});
    spec.tempo = 0x64;
    const std::string song = build::buildSong(spec);
    const std::string title = std::string("NOZA TEST SONG") + std::string(50, ' ');
    // Here "t" only marks that the full title is expected, and an empty string that none is. The
    // lengths come in pairs around a field's end: with 95 bytes the title lacks its last one, with
    // 96 it is whole; the track count is the byte at 486, so 486 bytes miss it and 487 include it.
    struct Case {
        std::size_t length;
        std::uint32_t part;
        const char* title;
        unsigned tempo, trackCount;
    } cases[] = {{95, 1, "", 0, 0}, {96, 2, "t", 0, 0}, {450, 4, "t", 0x64, 0}, {486, 7, "t", 0x64, 0},
                 {487, 8, "t", 0x64, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const ConversionPlan plan = planOf(song.substr(0, c.length), "C");
        // A refusal in the header has track 0, and its last number tells which part of the header
        // was cut, not a byte offset.
        EXPECT_EQ(plan.refusal, (PlanRefusal{205, 0, PlanStep::header, c.part}));
        // The title in the second half is the 64-character string made above, not the marker in
        // the case.
        EXPECT_EQ(plan.title, *c.title ? title : "");
        EXPECT_EQ(plan.tempo, c.tempo);
        EXPECT_EQ(plan.trackCount, c.trackCount);
    }
}

// The first fault in the order the conversion takes its steps is the one the song is refused for.
TEST(ConversionPlan, RefusalsAndWhereTheyAreFound) {
    // Three tracks of 60 bytes after a header of 1,414, so track 2 begins at 1,474. The cuts below
    // are counted from there: a track's size field takes 2 bytes, its head runs to 8, its memo to
    // 44, and the events follow.
    const std::string whole = build::buildSong(songOf({notes(), notes(), notes()}));
    // Holds two faults: tempo 0, met while track 1 is handled, and a track 2 that would reach
    // 65,512 + 24 = 65,536 bytes. Only the earlier one may be reported.
    SongSpec tempoZero = songOf({notes(), sized(notes(), 65512)});
    tempoZero.tempo = 0;
    SongSpec laterTooBig = songOf({notes(), notes(), sized(notes(), 65512)});
    // Track 2 repeats measure 1023, which would become 1024 and no longer fit. Track 3 says 56
    // bytes where its events need 60, a fault that must not be reached.
    SongSpec measure1023 = songOf({notes(), withEvents({sameMeasure(0xFF, 0x03, 0x00)}), sized(notes(), 56)});
    // The repeat is the second event, at 48, and its offset 46F0h plus B910h makes 10000h, one
    // step beyond the last case that still fits.
    SongSpec farOffset = songOf({withEvents({{0x3C, 1, 2, 3}, sameMeasure(0x05, 0xF0, 0x46)})});
    SongSpec tooLongNoEmpty = songOf({sized(notes(), 18160), notes()});
    SongSpec emptyUncounted = songOf({sized(notes(), 19444), notes(), empty()});
    // With two tracks counted, the empty third one lies behind the song's tracks and may not be
    // chosen to carry the set-up.
    emptyUncounted.trackCountByte = 2;
    SongSpec cutAndTooLong = songOf({sized(notes(), 19444), empty(), notes()});
    SongSpec noEnd = songOf({notes(), notes()});
    // Three events from offset 44 on take the track to 56 and the song stops there, so the missing
    // event is reported at 56.
    noEnd.tracks[1].withEndEvent = false;
    const std::string cutAndTooLongBytes = build::buildSong(cutAndTooLong);
    const std::string tooLongNoEmptyCut = build::buildSong(tooLongNoEmpty);
    const std::string withTail = build::buildSong(songOf({notes(), sized(notes(), 0x100)}));
    // The last number of a refusal is the offset of the event within its track, or the part of the
    // header; it is left out for steps that need no closer place.
    struct Case {
        const char* what;
        std::string song;
        const char* switches;
        PlanRefusal refusal;
    } cases[] = {
        {"ends inside the title", whole.substr(0, 40), "C", {205, 0, PlanStep::header, 1}},
        {"ends before the track count", whole.substr(0, 486), "C", {205, 0, PlanStep::header, 7}},
        {"ends before the tracks", whole.substr(0, 1413), "", {205, 0, PlanStep::header, 8}},
        {"ends inside track 1's size", whole.substr(0, 1415), "", {205, 1, PlanStep::trackSize}},
        {"ends inside track 1's head", whole.substr(0, 1414 + 6), "", {205, 1, PlanStep::trackHead}},
        {"ends inside track 1's memo", whole.substr(0, 1414 + 30), "", {205, 1, PlanStep::trackMemo}},
        {"ends inside an event of track 1", whole.substr(0, 1414 + 44 + 6), "", {205, 1, PlanStep::event, 48}},
        {"ends inside track 2's memo", whole.substr(0, 1414 + 60 + 20), "", {205, 2, PlanStep::trackMemo}},
        {"ends inside what follows track 2's end", withTail.substr(0, withTail.size() - 1), "",
         {205, 2, PlanStep::trackTail}},
        {"no end-of-track event", build::buildSong(noEnd), "", {205, 2, PlanStep::event, 56}},
        {"tempo 0, before a later track that is too big", build::buildSong(tempoZero), "",
         {207, 1, PlanStep::pseudoTempo}},
        {"a later track beyond 65,535 bytes", build::buildSong(laterTooBig), "", {204, 3, PlanStep::sizeCheck}},
        {"measure 1023, before a later track whose events run past its size", build::buildSong(measure1023), "",
         {204, 2, PlanStep::sameMeasure, 44}},
        {"an offset moved beyond FFFFh", build::buildSong(farOffset), "", {204, 1, PlanStep::sameMeasure, 48}},
        {"track 1 too long and no empty track", build::buildSong(tooLongNoEmpty), "",
         {204, 1, PlanStep::setupTrackSearch}},
        {"the only empty track is not counted", build::buildSong(emptyUncounted), "",
         {204, 1, PlanStep::setupTrackSearch}},
        // Looking for the empty track reads the whole song: one cut short is refused as such.
        {"track 1 too long and the song cut in its last track", cutAndTooLongBytes.substr(0, cutAndTooLongBytes.size() - 2),
         "", {205, 1, PlanStep::setupTrackSearch}},
        {"track 1 too long, no empty track and the song cut", tooLongNoEmptyCut.substr(0, tooLongNoEmptyCut.size() - 2),
         "", {205, 1, PlanStep::setupTrackSearch}},
        {"track 1 beyond FFFFh with the tempo measure alone",
         build::buildSong(songOf({sized(notes(), 65504), empty()})), "", {204, 1, PlanStep::sizeCheck}},
        {"a track 1 too small for its first event", build::buildSong(songOf({sized(notes(), 47)})), "",
         {205, 1, PlanStep::event, 44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConversionPlan plan = planOf(c.song, c.switches);
        // An assertion and not an expectation, because the next line reads the refusal's fields.
        ASSERT_TRUE(plan.refusal);
        EXPECT_EQ(*plan.refusal, c.refusal) << "code " << plan.refusal->code << ", track " << plan.refusal->track
                                            << ", step " << static_cast<int>(plan.refusal->step) << ", at "
                                            << plan.refusal->at;
        // Everything before the refusal is planned: the tracks up to the one refused.
        EXPECT_EQ(plan.tracks.size(), c.refusal.track);
        // A repeat that would not fit moved is the refused track's last, and stays as it is.
        const bool repeatRefused = c.refusal.step == PlanStep::sameMeasure;
        // A refusal in the header leaves no track, and back() on an empty list is undefined.
        if (!plan.tracks.empty()) {
            EXPECT_EQ(plan.tracks.back().lastRepeatStays, repeatRefused);
            if (repeatRefused) {
                EXPECT_EQ(plan.tracks.back().sameMeasures.back().offset, c.refusal.at);
            }
        }
    }
}

// A track's plan in one line, every field and every repeat, for comparing two plans.
std::string described(const TrackPlan& t) {
    // The blanks between the numbers matter: without them 12 followed by 3 would read like 1
    // followed by 23, and two different plans could look equal.
    std::string d = std::to_string(t.start) + " " + std::to_string(t.size) + (t.empty ? " empty " : " ") +
                    std::to_string(t.added) + " " + std::to_string(t.eventsEnd) + " " + std::to_string(t.unitsFurther) +
                    (t.lastRepeatStays ? " last stays" : "");
    for (const SameMeasureMove& m : t.sameMeasures)
        d += " | " + std::to_string(m.offset) + ":" + std::to_string(m.before.measureNumber) + "," +
             std::to_string(m.before.offsetAddress);
    return d;
}

// The conversion plans a track when it comes to it and is done with its repeats once it is
// written; the plan it goes by is the one made at once, track for track.
TEST(SongPlanner, PlansATrackWhenAskedAndAsPlannedAtOnce) {
    // Tracks are asked for in rising order here, and each is marked as written before the next is
    // planned, as a conversion does it. The plan made at once, where no track is ever marked as
    // written, serves as the yardstick.
    const std::string whole = build::buildSong(songOf({notes(), notes(), notes()}));
    struct Case {
        const char* what;
        std::string song;
        const char* switches;
    } cases[] = {
        {"repeats in three tracks, the room of one serving the next",
         build::buildSong(songOf({withEvents({{0x3C, 1, 2, 3}, sameMeasure(0x05, 0x2C, 0x00)}),
                                  withEvents({sameMeasure(0x0A, 0x30, 0x01), sameMeasure(0x0B, 0x34, 0x01),
                                              sameMeasure(0x0C, 0x38, 0x01)}),
                                  withEvents({sameMeasure(0x01, 0x00, 0x00)})})),
         ""},
        {"the set-up in a later empty track",
         build::buildSong(songOf({sized(notes(), 18160), empty(), notes(), empty(), notes()})), ""},
        {"refused at a repeat of track 3",
         build::buildSong(songOf({notes(), withEvents({sameMeasure(0x05, 0x2C, 0x00)}),
                                  withEvents({sameMeasure(0xFF, 0x03, 0x00)}), notes()})),
         ""},
        {"refused at track 3's size", build::buildSong(songOf({notes(), notes(), sized(notes(), 65512)})), "C"},
        {"refused in the header", whole.substr(0, 40), "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::span<const std::uint8_t> song(reinterpret_cast<const std::uint8_t*>(c.song.data()), c.song.size());
        const ConversionPlan atOnce =
            planConversion(song, optionsFrom(c.switches), rcp2Layout, test::setupsFor(optionsFrom(c.switches)));
        SongPlanner planner(song, optionsFrom(c.switches), rcp2Layout, test::setupsFor(optionsFrom(c.switches)));
        // The range starts at 0, before any track, and goes one past the last, to see that neither
        // adds a track. A song refused in its header has a count of 0 and is asked for 0 and 1.
        for (std::uint32_t t = 0; t <= atOnce.trackCount + 1; ++t) {
            // This must refer to the planner's own plan and not to a copy, since the check after
            // written() looks through it for a change.
            const ConversionPlan& plan = planner.through(t);
            // Nothing of a track before the conversion comes to it.
            ASSERT_LE(plan.tracks.size(), t);
            // The list stops growing after a refusal and after the last track, so from then on
            // there is no new track to compare.
            if (t == 0 || plan.tracks.size() != t) continue;
            ASSERT_LE(t, atOnce.tracks.size());
            // Has to come before written(), which empties the repeats that are compared here.
            EXPECT_EQ(described(plan.tracks[t - 1]), described(atOnce.tracks[t - 1])) << "track " << t;
            // A refused track is never written, so its repeats are kept.
            if (plan.refusal) continue;
            planner.written(t);
            EXPECT_TRUE(plan.tracks[t - 1].sameMeasures.empty());
        }
        // The repeats are gone by now, so only the number of tracks and the values of the song as
        // a whole can still be compared.
        const ConversionPlan& plan = planner.whole();
        EXPECT_EQ(plan.tracks.size(), atOnce.tracks.size());
        EXPECT_EQ(plan.refusal, atOnce.refusal);
        EXPECT_EQ(plan.setupTrack, atOnce.setupTrack);
        EXPECT_EQ(plan.tracksEnd, atOnce.tracksEnd);
        EXPECT_EQ(plan.title, atOnce.title);
    }
}

}  // namespace
}  // namespace noza

namespace noza {
namespace {

// A 32-bit track size may say more than any song holds, up to 4 GiB: such a track ends inside the
// song however far its size reaches (the sum is never wrapped), or would pass 4 GiB.
TEST(ConversionPlan, ATrackSizeBeyondTheSongIsRefusedInAnyLayout) {
    build::G36SongSpec spec;
    spec.tracks = {build::g36Track("ONE", build::someG36Notes(2)), build::g36Track("TWO", build::someG36Notes(2))};
    const std::string whole = build::buildG36Song(spec);
    // Track 2 begins where track 1 ends, and track 1's size is read from the song itself, low byte
    // first. Its low two bytes are enough for so short a track. The casts are needed because char
    // may be signed, and a byte of 80h or more would otherwise become negative.
    const std::size_t track2 = build::g36::headerSize + (static_cast<std::uint8_t>(whole[build::g36::headerSize]) |
                                                         static_cast<std::uint8_t>(whole[build::g36::headerSize + 1]) << 8);
    // The rests put in front of track 2 would take the first past 4 GiB: 204 before its events.
    const std::pair<std::uint32_t, ErrorCode> cases[] = {{0xFFFFFFFFu, errorCode::valueTooLarge},
                                                         {0xFFFFF000u, errorCode::sourceEndsInsideTrack},
                                                         // the track's start and its size together pass 2^32
                                                         {static_cast<std::uint32_t>((std::uint64_t{1} << 32) - track2 + 16),
                                                          errorCode::sourceEndsInsideTrack},
                                                         {0x80000000u, errorCode::sourceEndsInsideTrack},
                                                         {static_cast<std::uint32_t>(whole.size()), errorCode::sourceEndsInsideTrack}};
    for (const auto& [size, code] : cases) {
        SCOPED_TRACE(size);
        std::string song = whole;
        // Overwrites the four bytes of track 2's size field, low byte first: 80000000h is stored
        // as 00 00 00 80.
        for (int i = 0; i < 4; ++i) song[track2 + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(song.data());
        const ConversionPlan plan =
            planConversion(std::span<const std::uint8_t>(bytes, song.size()), ConversionOptions{}, rcp3Layout,
                           test::setupsFor({}));
        // Ends the test before the refusal is read if the song was accepted.
        ASSERT_TRUE(plan.refusal.has_value());
        EXPECT_EQ(plan.refusal->code, code);
        // Track 1 is untouched and must be planned without a fault, so the refusal has to name the
        // track whose size was changed.
        EXPECT_EQ(plan.refusal->track, 2u);
    }
}

}  // namespace
}  // namespace noza
