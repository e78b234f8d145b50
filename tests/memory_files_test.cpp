#include "base/memory_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

using test::codeOf;

TEST(MemoryFiles, ReadsBytesInOrderAndKnowsTheEnd) {
    MemoryFileServices files;
    files.files["song.rcp"] = std::string("R\0\x1A", 3);
    auto in = files.openForReading("SONG.RCP");
    EXPECT_EQ(in->readCheckedByte(), 'R');
    EXPECT_EQ(in->readByte(), 0x00);
    EXPECT_EQ(in->readByte(), 0x1A);
    EXPECT_FALSE(in->atEnd());
    EXPECT_EQ(in->readByte(), std::nullopt);
    EXPECT_TRUE(in->atEnd());
    EXPECT_EQ(codeOf([&] { in->readCheckedByte(); }), errorCode::inputPastEnd);
    EXPECT_EQ(codeOf([&] { files.openForReading("TUNE.RCP"); }), errorCode::fileNotFound);
}

TEST(MemoryFiles, CreateEmptiesAndWritesShowAtOnce) {
    MemoryFileServices files;
    files.files["NOZA.RCP"] = "old";
    auto out = files.create("noza.rcp");
    EXPECT_EQ(files.files.at("NOZA.RCP"), "");
    out->writeByte(0x00);
    out->writeLine("X");
    EXPECT_EQ(files.files.at("NOZA.RCP"), std::string("\0X\r\n", 4));
    EXPECT_EQ(files.openFiles(), 1);
    out->close();
    EXPECT_EQ(files.openFiles(), 0);
    EXPECT_EQ(files.files.size(), 1u);
}

TEST(MemoryFiles, InjectedFailures) {
    MemoryFileServices files;
    files.diskSpace = 5;
    files.writeProtected.insert("NOZA.ADR");
    EXPECT_EQ(codeOf([&] { files.create("noza.adr"); }), errorCode::permissionDenied);
    auto out = files.create("NOZA.RCP");
    out->write("123");
    EXPECT_EQ(codeOf([&] { out->write("4567"); }), errorCode::diskFull);
    EXPECT_EQ(files.files.at("NOZA.RCP"), "12345");

    files.heldByAnotherRun.insert("NOZA.RCP");
    EXPECT_EQ(codeOf([&] { files.create("noza.rcp"); }), errorCode::workFileInUse);
    files.diskSpace.reset();
    files.writeFailure = errorCode::diskNotReady;
    files.diskSpace = files.bytesWritten();
    EXPECT_EQ(codeOf([&] { files.create("OTHER")->write("x"); }), errorCode::diskNotReady);
}

TEST(MemoryFiles, SongKeptUnderItsOldNameThenReplaced) {
    for (bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks);
        MemoryFileServices files;
        files.hardLinks = hardLinks;
        files.files["SONG.OLD"] = "older";
        files.files["SONG.RCP"] = "song";
        files.files["NOZA.RCP"] = "converted";
        EXPECT_EQ(codeOf([&] { files.keepAsOld("SONG.RCP", "song.old"); }), errorCode::fileAlreadyExists);
        EXPECT_EQ(codeOf([&] { files.keepAsOld("TUNE.RCP", "TUNE.OLD"); }), errorCode::fileNotFound);
        // Another file under the song's name is not replaced.
        EXPECT_EQ(codeOf([&] { files.replaceSong("NOZA.RCP", "SONG.OLD"); }), errorCode::fileAlreadyExists);
        files.remove("SONG.OLD");
        files.keepAsOld("SONG.RCP", "SONG.OLD");
        EXPECT_EQ(files.files.at("SONG.OLD"), "song");
        EXPECT_EQ(files.files.count("SONG.RCP"), hardLinks ? 1u : 0u);
        files.replaceSong("NOZA.RCP", "SONG.RCP");
        EXPECT_EQ(files.files.at("SONG.RCP"), "converted");
        EXPECT_EQ(files.files.count("NOZA.RCP"), 0u);
        EXPECT_TRUE(files.sameFile("SONG.OLD", "song.old"));
        EXPECT_FALSE(files.sameFile("SONG.OLD", "NOZA.RCP"));
    }
}

}  // namespace
}  // namespace noza
