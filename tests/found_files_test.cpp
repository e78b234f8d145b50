// The files a host finds for a run and the DOS names the run knows them by.
#include "base/found_files.h"

#include <gtest/gtest.h>

#include "base/memory_files.h"
#include "frame/run_sequence.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

TEST(FoundFiles, ANameBecomesOneADosNameCanHold) {
    struct Case {
        const char* leaf;
        const char* form;
    } cases[] = {
        {"song.rcp", "song.rcp"},          {"my song.rcp", "my_song.rcp"},  {"..\\X.RCP", ".._X.RCP"},
        {"\\abs\\x.rcp", "_abs_x.rcp"},    {"-c.rcp", "_c.rcp"},            {"/c.rcp", "_c.rcp"},
        {"a -c.rcp", "a_-c.rcp"},          {"X", "X."},                     {"a*b?.rcp", "a_b_.rcp"},
        {"c:x.rcp", "c_x.rcp"},            {"tab\t.rcp", "tab_.rcp"},       {"\x80.rcp", "_.rcp"},
        {"\x83\x5C.rcp", "\x83\x5C.rcp"},  // ソ: its second byte 5Ch is no separator
        {"x\x83", "x_."},                  // a first byte with nothing after it
        {" ", "_."},
    };
    for (const Case& c : cases) EXPECT_EQ(dosLeafFormOf(c.leaf), c.form) << c.leaf;
}

TEST(FoundFiles, AFoundFileItsStemAndItsDirectory) {
    FoundFiles found;
    found.add({"SONGS\\MY_SONG.RCP", "./songs", "my song.rcp"});
    struct Case {
        const char* dosName;
        const char* directory;  // empty: nothing found
        const char* leaf;       // empty: the name's own, to be looked for there
        bool exact;
    } cases[] = {
        {"songs\\my_song.rcp", "./songs", "my song.rcp", true},
        {"SONGS\\MY_SONG.OLD", "./songs", "my song.old", false},  // the song's letter case
        {"SONGS\\MY_SONG.CM6", "./songs", "my song.cm6", false},
        {"SONGS\\NOZA.RCP", "./songs", "", false},
        {"MY_SONG.RCP", "", "", false},
        {"OTHER\\MY_SONG.RCP", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dosName);
        const std::optional<FoundFiles::Place> place = found.find(c.dosName);
        ASSERT_EQ(place.has_value(), *c.directory != '\0');
        if (!place) continue;
        EXPECT_EQ(place->directory, c.directory);
        EXPECT_EQ(place->leaf.value_or(""), c.leaf);
        EXPECT_EQ(place->exact, c.exact);
    }
    // A file found later under the same name stands for it, its stem with it.
    found.add({"SONGS\\MY_SONG.RCP", "./songs", "MY_SONG.RCP"});
    EXPECT_EQ(found.find("SONGS\\MY_SONG.RCP")->leaf, "MY_SONG.RCP");
    EXPECT_EQ(found.find("SONGS\\MY_SONG.OLD")->leaf, "MY_SONG.OLD");
}

// The files in memory take every name a disk may hold, and a folder run among them converts the
// files it matched and nothing its names seem to point at.
TEST(FoundFiles, AFolderRunInMemoryConvertsWhatItMatched) {
    build::SongSpec spec;
    spec.tracks = {build::TrackSpec{"", build::someNotes(2), {}, true}};
    const std::string song = build::buildSong(spec);
    spec.title = "VICTIM";
    const std::string victim = build::buildSong(spec);
    test::FakeHost fake;
    MemoryFileServices& files = fake.files;
    files.files["X.RCP"] = victim;
    files.files["SOUND.CM6"] = build::buildCm6Image(1);
    files.files["EVIL.CM6"] = build::buildCm6Image(2);
    for (const char* name : {"SONGS\\..\\X.RCP", "SONGS\\A -C.RCP", "SONGS\\A EVIL.CM6 .RCP", "SONGS\\-M.RCP"})
        files.files[name] = song;
    Host host = fake.host();
    EXPECT_EQ(runNoza(host, "SONGS\\*.RCP SOUND.CM6 /M"), 0) << test::readable(fake.console.output);
    EXPECT_TRUE(files.files.at("X.RCP") == victim);
    EXPECT_EQ(files.files.count("X.OLD"), 0u);
    for (const char* name : {"SONGS\\..\\X", "SONGS\\A -C", "SONGS\\A EVIL.CM6 ", "SONGS\\-M"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(files.files.at(std::string(name) + ".OLD") == song);
        EXPECT_TRUE(test::convertedFrom(files.files.at(std::string(name) + ".RCP"), song));
    }
    EXPECT_EQ(files.files.size(), 11u);  // the songs, their old names, the victim and both CM6 files
}

}  // namespace
}  // namespace noza
