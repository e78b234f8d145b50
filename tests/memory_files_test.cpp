#include "base/memory_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "tests/support/faulty_files.h"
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
    out->close();
    EXPECT_EQ(codeOf([&] { out->writeByte(0x01); }), errorCode::badFileNameOrNumber);
    EXPECT_EQ(files.files.at("NOZA.RCP"), std::string("\0X\r\n", 4));
    EXPECT_EQ(files.files.size(), 1u);
}

// A file with a buffer gets whole buffers until it is closed, however the writes fall: pieces
// smaller than the room left, pieces that cross the end of the buffer, pieces of several
// buffers, single bytes.
TEST(MemoryFiles, BufferedWritesReachTheFileInWholeBuffers) {
    struct Write {
        std::size_t bytes;  // 1: writeByte
        std::size_t fileAfter;
    };
    constexpr std::size_t buffer = 8;
    // A buffer filled to its end goes with the next write or the close.
    const Write writes[] = {{3, 0},  {4, 0},  {2, 8},   {1, 8},  {9, 16}, {17, 32}, {0, 32}, {1, 32}, {8, 40},
                            {5, 48}, {16, 64}, {3, 64}, {1, 64}, {24, 88}, {6, 96},  {4, 96}, {1, 104}};
    MemoryFileServices files;
    files.outputBuffer = buffer;
    auto out = files.create("NOZA.RCP");
    std::string all;
    for (const Write& w : writes) {
        std::string piece;
        for (std::size_t i = 0; i < w.bytes; ++i) piece += static_cast<char>('a' + (all.size() + i) % 26);
        if (w.bytes == 1)
            out->writeByte(static_cast<std::uint8_t>(piece[0]));
        else
            out->write(piece);
        all += piece;
        const std::string& file = files.files.at("NOZA.RCP");
        EXPECT_EQ(file.size(), w.fileAfter) << "after " << all.size() << " bytes";
        EXPECT_EQ(file, all.substr(0, file.size()));
    }
    out->close();
    EXPECT_EQ(files.files.at("NOZA.RCP"), all);
}

TEST(MemoryFiles, SongKeptUnderItsOldNameThenReplaced) {
    for (bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks);
        MemoryFileServices disk;
        test::FaultyFiles files(disk);
        files.hardLinks = hardLinks;
        disk.files["SONG.OLD"] = "older";
        disk.files["SONG.RCP"] = "song";
        disk.files["NOZA.RCP"] = "converted";
        EXPECT_EQ(codeOf([&] { files.keepAsOld("SONG.RCP", "song.old"); }), errorCode::fileAlreadyExists);
        EXPECT_EQ(codeOf([&] { files.keepAsOld("TUNE.RCP", "TUNE.OLD"); }), errorCode::fileNotFound);
        // Another file under the song's name is not replaced.
        EXPECT_EQ(codeOf([&] { files.replaceSong("NOZA.RCP", "SONG.OLD"); }), errorCode::fileAlreadyExists);
        files.remove("SONG.OLD");
        files.keepAsOld("SONG.RCP", "SONG.OLD");
        EXPECT_EQ(disk.files.at("SONG.OLD"), "song");
        EXPECT_EQ(disk.files.count("SONG.RCP"), hardLinks ? 1u : 0u);
        files.replaceSong("NOZA.RCP", "SONG.RCP");
        EXPECT_EQ(disk.files.at("SONG.RCP"), "converted");
        EXPECT_EQ(disk.files.count("NOZA.RCP"), 0u);
        EXPECT_TRUE(files.sameFile("SONG.OLD", "song.old"));
        EXPECT_FALSE(files.sameFile("SONG.OLD", "NOZA.RCP"));
    }
}

// What a member of the services would be called by, if it were there.
template <class F> concept WithDiskSpace = requires(F& f) { f.diskSpace; };
template <class F> concept WithWriteFailure = requires(F& f) { f.writeFailure; };
template <class F> concept WithWriteProtected = requires(F& f) { f.writeProtected; };
template <class F> concept WithHeldByAnotherRun = requires(F& f) { f.heldByAnotherRun; };
template <class F> concept WithHardLinks = requires(F& f) { f.hardLinks; };
template <class F> concept WithRemoveFailure = requires(F& f) { f.removeFailure; };
template <class F> concept WithFault = requires(F& f) { f.fault; };
template <class F> concept WithOperation = requires { typename F::Operation; };
template <class F> concept WithAfterOpen = requires(F& f) { f.afterOpen; };
template <class F> concept WithOpenFiles = requires(F& f) { f.openFiles(); };
template <class F> concept WithBytesWritten = requires(F& f) { f.bytesWritten(); };

// The files in memory that the web page and the fuzzers run on carry none of the controls of a
// failing disk, nor its counts: those are the tests' own. Each control is looked for on the
// tests' failing disk as well, so the look is seen to find a control where there is one.
TEST(MemoryFiles, CarryNoControlsOfAFailingDisk) {
    struct Control {
        const char* name;
        bool inMemory, inFaultyFiles;
    } controls[] = {
        {"diskSpace", WithDiskSpace<MemoryFileServices>, WithDiskSpace<test::FaultyFiles>},
        {"writeFailure", WithWriteFailure<MemoryFileServices>, WithWriteFailure<test::FaultyFiles>},
        {"writeProtected", WithWriteProtected<MemoryFileServices>, WithWriteProtected<test::FaultyFiles>},
        {"heldByAnotherRun", WithHeldByAnotherRun<MemoryFileServices>, WithHeldByAnotherRun<test::FaultyFiles>},
        {"hardLinks", WithHardLinks<MemoryFileServices>, WithHardLinks<test::FaultyFiles>},
        {"removeFailure", WithRemoveFailure<MemoryFileServices>, WithRemoveFailure<test::FaultyFiles>},
        {"fault", WithFault<MemoryFileServices>, WithFault<test::FaultyFiles>},
        {"Operation", WithOperation<MemoryFileServices>, WithOperation<test::FaultyFiles>},
        {"afterOpen", WithAfterOpen<MemoryFileServices>, WithAfterOpen<test::FaultyFiles>},
        {"openFiles()", WithOpenFiles<MemoryFileServices>, WithOpenFiles<test::FaultyFiles>},
        {"bytesWritten()", WithBytesWritten<MemoryFileServices>, WithBytesWritten<test::FaultyFiles>},
    };
    for (const Control& c : controls) {
        EXPECT_FALSE(c.inMemory) << "MemoryFileServices has " << c.name;
        EXPECT_TRUE(c.inFaultyFiles) << "test::FaultyFiles has no " << c.name << ": the look finds nothing";
    }
}

}  // namespace
}  // namespace noza
