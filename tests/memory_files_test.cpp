#include "tests/support/memory_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "frame/error.h"
#include "tests/support/test_support.h"

namespace noza {
namespace {

using test::codeOf;

TEST(MemoryFiles, ReadsBytesInOrderAndKnowsTheEnd) {
    test::MemoryFileServices files;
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
    test::MemoryFileServices files;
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
    test::MemoryFileServices files;
    files.diskSpace = 5;
    files.writeProtected.insert("NOZA.ADR");
    EXPECT_EQ(codeOf([&] { files.create("noza.adr"); }), errorCode::permissionDenied);
    auto out = files.create("NOZA.RCP");
    out->write("123");
    EXPECT_EQ(codeOf([&] { out->write("4567"); }), errorCode::diskFull);
    EXPECT_EQ(files.files.at("NOZA.RCP"), "12345");

    files.files["SONG.OLD"] = "old";
    files.files["SONG.RCP"] = "new";
    EXPECT_EQ(codeOf([&] { files.rename("SONG.RCP", "song.old"); }), errorCode::fileAlreadyExists);
    EXPECT_EQ(codeOf([&] { files.rename("TUNE.RCP", "TUNE.OLD"); }), errorCode::fileNotFound);
    files.remove("SONG.OLD");
    files.rename("SONG.RCP", "SONG.OLD");
    EXPECT_EQ(files.files.at("SONG.OLD"), "new");
    EXPECT_EQ(files.files.count("SONG.RCP"), 0u);
    EXPECT_TRUE(files.sameFile("SONG.OLD", "song.old"));
    EXPECT_FALSE(files.sameFile("SONG.OLD", "NOZA.RCP"));
}

}  // namespace
}  // namespace noza
