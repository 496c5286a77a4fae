/*
 * Exercises the durable file functions in a fresh temporary folder per test, which is removed
 * afterwards, plus the Descriptor's move and close rules over a pipe. The tests compare exact os
 * error texts, so they depend on the platform's English messages and Linux error numbers.
 */
#include "quillmark/base/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "quillmark/base/descriptor.hpp"

namespace quillmark::base {
namespace {

class DurableFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the array must be writable and the new name is
        // read back from it.
        char pattern[] = "/tmp/qm-base-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    static std::string contents(const std::filesystem::path& path) {
        // Reads the whole file as bytes; a missing file gives an empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::filesystem::path folder_;
};

TEST_F(DurableFile, WritesWholeWithTheModeAndReplacesOldBytes) {
    const auto path = folder_ / "rig.json";
    ASSERT_TRUE(write_file_synced(path, "a much longer first version", 0600).ok());
    // The shorter second write leaves no tail of the first because the old entry is unlinked
    // rather than overwritten.
    ASSERT_TRUE(write_file_synced(path, "second", 0600).ok());
    EXPECT_EQ(contents(path), "second");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the permission bits are compared.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// What stood at the path is removed, a link included, and never written through.
TEST_F(DurableFile, AnEntryInTheWayIsReplacedAndALinkNeverFollowed) {
    const auto path = folder_ / "rig.json.tmp";
    const auto victim = folder_ / "victim";
    ASSERT_TRUE(write_file_synced(victim, "precious", 0644).ok());
    // The .tmp path becomes a link to victim, so a write that followed links would overwrite
    // "precious".
    std::filesystem::create_symlink(victim, path);
    ASSERT_TRUE(write_file_synced(path, "new", 0644).ok());
    // symlink_status inspects the entry itself, showing that the link was replaced by a regular
    // file.
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::regular);
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(contents(victim), "precious");

    // A file that must be new refuses whatever stands there, and leaves it.
    const auto kept = folder_ / "kept";
    std::filesystem::create_symlink(victim, kept);
    // Both a link and a regular file are refused with EEXIST, which is 17 on Linux.
    for (const auto& taken : {kept, path}) {
        auto refused = write_new_file_synced(taken, "x", 0644);
        ASSERT_FALSE(refused) << taken;
        EXPECT_EQ(refused.message(), "File exists (os error 17)");
    }
    EXPECT_EQ(contents(victim), "precious");
    EXPECT_EQ(contents(path), "new");
    ASSERT_TRUE(write_new_file_synced(folder_ / "fresh", "fresh", 0644).ok());
    EXPECT_EQ(contents(folder_ / "fresh"), "fresh");
}

// For missing/rig.json the unlink's ENOENT is ignored and the error comes from open; the other two
// stop at unlink, which gives ENOTDIR below a regular file and EISDIR for a folder.
TEST_F(DurableFile, FailuresGiveTheOsError) {
    struct Case {
        const char* name;
        std::string message;
    };
    ASSERT_TRUE(write_file_synced(folder_ / "file", "x", 0644).ok());
    const Case cases[] = {
        {"missing/rig.json", "No such file or directory (os error 2)"},
        {"file/rig.json", "Not a directory (os error 20)"},
        {".", "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        auto written = write_file_synced(folder_ / c.name, "x", 0644);
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.message(), c.message) << c.name;
    }
}

TEST_F(DurableFile, RenameReplacesTheTargetOrLeavesBoth) {
    const auto target = folder_ / "rig.json";
    const auto temporary = folder_ / "rig.json.tmp";
    ASSERT_TRUE(write_file_synced(target, "old", 0644).ok());
    ASSERT_TRUE(write_file_synced(temporary, "new", 0644).ok());
    ASSERT_TRUE(rename_durably(temporary, target).ok());
    EXPECT_EQ(contents(target), "new");
    EXPECT_FALSE(std::filesystem::exists(temporary));

    // The temporary is gone after the first rename, so a second rename fails and leaves the target
    // unchanged.
    auto missing = rename_durably(temporary, target);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
    EXPECT_EQ(contents(target), "new");

    std::filesystem::create_directory(folder_ / "folder");
    ASSERT_TRUE(write_file_synced(temporary, "newer", 0644).ok());
    // Renaming onto a folder fails with EISDIR, and the source keeps its bytes.
    auto onto_folder = rename_durably(temporary, folder_ / "folder");
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.message(), "Is a directory (os error 21)");
    EXPECT_EQ(contents(temporary), "newer");
}

TEST_F(DurableFile, WriteAllReportsAClosedEnd) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    Descriptor read_end(ends[0]);
    Descriptor write_end(ends[1]);
    ASSERT_TRUE(write_all(write_end.get(), std::string_view("ping")).ok());
    char got[4];
    ASSERT_EQ(::read(read_end.get(), got, sizeof got), 4);
    // Assigning an empty Descriptor closes the read end, leaving the pipe with no reader.
    read_end = Descriptor();
    ::signal(SIGPIPE, SIG_IGN);
    auto failed = write_all(write_end.get(), std::string_view("lost"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.message(), "Broken pipe (os error 32)");
}

// Moving leaves the source invalid, the descriptor stays open until close, and a second close
// returns zero.
TEST(Descriptor, ClosesOnceWhereverItMoves) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[1]);
    Descriptor first(ends[0]);
    Descriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), ends[0]);
    Descriptor third;
    third = std::move(second);
    // F_GETFD still succeeds, which shows the moves closed nothing and that pipe2 set
    // close-on-exec.
    EXPECT_EQ(fcntl(ends[0], F_GETFD), FD_CLOEXEC);
    EXPECT_EQ(third.close(), 0);
    EXPECT_FALSE(third.valid());
    // After close the number is no longer open, so fcntl fails.
    EXPECT_EQ(fcntl(ends[0], F_GETFD), -1);
    EXPECT_EQ(third.close(), 0);
}

}  // namespace
}  // namespace quillmark::base
