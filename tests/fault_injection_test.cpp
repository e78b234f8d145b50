// Every file operation of a whole run with /A failing in turn (the nth open, create, write,
// close or rename, for every n the run reaches; writes sampled), with a full disk, a failing
// disk and a refused permission. Each run must end with the failure's own code, and leave the
// song as it was under its own name; once the renames have begun the song is also kept as
// SONG.OLD and the complete converted song and report stand beside it. Nothing partial stays.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>

#include "frame/run_sequence.h"
#include "tests/support/faulty_files.h"
#include "tests/support/test_support.h"
#include "tools/song_builder.h"

namespace noza {
namespace {

using Operation = test::FaultyFiles::Operation;

struct Disk {
    std::map<std::string, std::string, DosNameLess> files;
    int status = 0;
};

Disk run(const std::string& song, const std::string& cm6, std::optional<test::FaultyFiles::Fault> fault,
         std::array<int, 5>* counts = nullptr) {
    test::FakeHost fake;
    fake.files.files["SONG.RCP"] = song;
    fake.files.files["SOUND.CM6"] = cm6;
    test::FaultyFiles faulty(fake.files);
    faulty.fault = fault;
    Host host{fake.console, fake.clock, fake.display, faulty};
    Disk disk;
    disk.status = runNoza(host, "SONG /M /A");
    EXPECT_EQ(faulty.openFiles(), 0) << "files left open";
    disk.files = fake.files.files;
    if (counts)
        for (std::size_t i = 0; i < counts->size(); ++i) (*counts)[i] = faulty.count(static_cast<Operation>(i));
    return disk;
}

TEST(FaultInjection, EveryFailingOperationEndsWithItsCodeAndLeavesNothingHalfDone) {
    build::SongSpec spec;
    spec.tracks = {build::TrackSpec{"ONE", build::someNotes(3), {}, true}, build::TrackSpec{"", {}, {}, true},
                   build::TrackSpec{"THREE", build::someNotes(2), {}, true}};
    const std::string song = build::buildSong(spec);
    const std::string cm6 = build::buildCm6Image(6);
    std::array<int, 5> counts{};
    const Disk clean = run(song, cm6, std::nullopt, &counts);
    ASSERT_EQ(clean.status, 0);
    const std::string converted = clean.files.at("SONG.RCP");
    const std::string report = clean.files.at("NOZA.ADR");

    const char* names[] = {"open", "create", "write", "close", "rename"};
    std::ostringstream table;
    for (std::size_t op = 0; op < counts.size(); ++op) {
        std::set<int> ns;
        for (int n = 1; n <= counts[op]; ++n)
            if (n <= 20 || n > counts[op] - 20 || n % 97 == 0) ns.insert(n);
        for (ErrorCode code : {errorCode::diskFull, errorCode::diskNotReady, errorCode::permissionDenied}) {
            // Outcome -> the n that gave it, for the table.
            std::map<std::string, std::vector<int>> outcomes;
            for (int n : ns) {
                SCOPED_TRACE(testing::Message() << names[op] << " #" << n << " fails with " << int(code));
                const Disk d = run(song, cm6, test::FaultyFiles::Fault{static_cast<Operation>(op), n, code});
                EXPECT_EQ(d.status, code);
                EXPECT_EQ(d.files.at("SONG.RCP"), song) << "the song changed";
                const bool old = d.files.count("SONG.OLD") != 0;
                std::string left;
                if (old) {
                    // The renames had begun: the converted song and its report are complete.
                    EXPECT_EQ(d.files.at("SONG.OLD"), song);
                    EXPECT_EQ(d.files.count("NOZA.RCP") ? d.files.at("NOZA.RCP") : "", converted);
                    EXPECT_EQ(d.files.count("NOZA.ADR") ? d.files.at("NOZA.ADR") : "", report);
                    left = "song, SONG.OLD, complete NOZA.RCP and NOZA.ADR";
                } else if (d.files.count("NOZA.RCP") || d.files.count("NOZA.ADR")) {
                    EXPECT_EQ(d.files.count("NOZA.RCP") ? d.files.at("NOZA.RCP") : "", converted) << "a partial work file";
                    EXPECT_EQ(d.files.count("NOZA.ADR") ? d.files.at("NOZA.ADR") : "", report) << "a partial report";
                    left = "song, complete NOZA.RCP and NOZA.ADR";
                } else {
                    left = "the song only";
                }
                outcomes["code " + std::to_string(d.status) + ": " + left].push_back(n);
            }
            for (const auto& [outcome, at] : outcomes)
                table << names[op] << " (" << counts[op] << " in a run) fails with " << int(code) << ", n "
                      << at.front() << ".." << at.back() << " (" << at.size() << " tried): " << outcome << "\n";
        }
    }
    std::cout << table.str();
}

}  // namespace
}  // namespace noza
