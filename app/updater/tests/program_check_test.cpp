// The two checks a verified installer passes before it replaces the program: its headers say
// it is a whole program of this computer's kind, and, run once, it prints the offered version.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_header.hpp"
#include "quillmark/base/descriptor.hpp"
#include "quillmark/testing/temp_dir.hpp"
#include "start_check.hpp"
#include "test_support.hpp"

namespace quillmark::app {
namespace {

namespace fs = std::filesystem;
using quillmark::testing::TempDir;
using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);

// The native ELF structures of a program held in memory, patched in place.
struct Elf {
    std::string bytes;

    Header header() const {
        Header h{};
        std::memcpy(&h, bytes.data(), sizeof h);
        return h;
    }
    void set_header(const Header& h) { std::memcpy(bytes.data(), &h, sizeof h); }
    Segment segment(std::size_t i) const {
        Segment s{};
        std::memcpy(&s, bytes.data() + header().e_phoff + i * sizeof s, sizeof s);
        return s;
    }
    void set_segment(std::size_t i, const Segment& s) {
        std::memcpy(bytes.data() + header().e_phoff + i * sizeof s, &s, sizeof s);
    }
    std::size_t find(std::uint32_t type) const {
        for (std::size_t i = 0; i < header().e_phnum; ++i) {
            if (segment(i).p_type == type) {
                return i;
            }
        }
        std::abort();
    }
    Elf with(const std::function<void(Elf&)>& change) const {
        Elf changed = *this;
        change(changed);
        return changed;
    }
    std::string with_header(const std::function<void(Header&)>& change) const {
        return with([&](Elf& e) {
                   Header h = e.header();
                   change(h);
                   e.set_header(h);
               })
            .bytes;
    }
};

class ProgramHeader : public ::testing::Test {
  protected:
    // `offered` checked against `own`, each written to a file of its own.
    base::Result<void> check(const std::string& offered, const std::string& own) {
        testing::write_file(dir_.path() / "offered", offered);
        testing::write_file(dir_.path() / "own", own);
        const base::Descriptor offered_fd(::open((dir_.path() / "offered").c_str(), O_RDONLY));
        const base::Descriptor own_fd(::open((dir_.path() / "own").c_str(), O_RDONLY));
        return check_runs_like(offered_fd.get(), own_fd.get());
    }
    TempDir dir_;
};

// The loaded segment that ends highest: the byte past it lies in no loaded segment.
Segment last_loaded(const Elf& elf) {
    Segment last{};
    for (std::size_t i = 0; i < elf.header().e_phnum; ++i) {
        const Segment s = elf.segment(i);
        if (s.p_type == PT_LOAD && s.p_vaddr + s.p_memsz > last.p_vaddr + last.p_memsz) {
            last = s;
        }
    }
    return last;
}

// No interpreter asked for: what a static program looks like to the check.
void drop_interpreter(Elf& elf) {
    Segment interp = elf.segment(elf.find(PT_INTERP));
    interp.p_type = PT_NULL;
    elf.set_segment(elf.find(PT_INTERP), interp);
}

TEST_F(ProgramHeader, OnlyAWholeProgramOfThisKindIsAccepted) {
    const Elf program{testing::version_program()};
    const Header h = program.header();
    const std::size_t tables_end = h.e_phoff + h.e_phnum * sizeof(Segment);
    const fs::path library = testing::loaded_library("libsodium");
    ASSERT_FALSE(library.empty());
    const std::string false_program = testing::read_file("/bin/false");
    const Elf static_program = program.with(drop_interpreter);
    const Segment last = last_loaded(program);
    ASSERT_GT(last.p_vaddr, 0u);  // an entry point of 0 is none
    ASSERT_GT(last.p_memsz, 1u);
    const auto entry_at = [&](ElfW(Addr) entry) {
        return program.with_header([&](Header& h) { h.e_entry = entry; });
    };

    struct Case {
        const char* name;
        std::string offered;
        bool accepted;
        bool static_own = false;  // checked against a static program in place of it
    };
    const Case cases[] = {
        {"the program itself", program.bytes, true},
        {"another program asking for the same interpreter", false_program, true},
        {"a bare ELF header of 20 bytes", program.bytes.substr(0, 20), false},
        {"a bare ELF header of 40 bytes", program.bytes.substr(0, 40), false},
        {"a bare ELF header of 64 bytes", program.bytes.substr(0, 64), false},
        {"the headers and no more", program.bytes.substr(0, tables_end), false},
        {"the program cut inside its loaded bytes",
         program.bytes.substr(0, testing::loaded_end(program.bytes) - 1), false},
        {"the program without what it does not load",
         program.bytes.substr(0, testing::loaded_end(program.bytes)), true},
        {"a program header table past the end",
         program.with_header([&](Header& h) { h.e_phoff = program.bytes.size() - 8; }), false},
        {"program headers of another size",
         program.with_header([&](Header& h) { h.e_phentsize = sizeof(Segment) - 8; }), false},
        {"no entry point", program.with_header([&](Header& h) { h.e_entry = 0; }), false},
        {"an entry point outside every loaded segment",
         program.with_header([&](Header& h) { h.e_entry = ~ElfW(Addr){0} - 16; }), false},
        {"an entry point at the first byte of a loaded segment", entry_at(last.p_vaddr), true},
        {"an entry point at the last byte of a loaded segment",
         entry_at(last.p_vaddr + last.p_memsz - 1), true},
        {"an entry point one byte past a loaded segment", entry_at(last.p_vaddr + last.p_memsz),
         false},
        {"another interpreter",
         program.with([](Elf& e) { e.bytes[e.segment(e.find(PT_INTERP)).p_offset + 1] ^= 0x20; })
             .bytes,
         false},
        {"an interpreter without its ending NUL",
         program
             .with([](Elf& e) {
                 const Segment interp = e.segment(e.find(PT_INTERP));
                 e.bytes[interp.p_offset + interp.p_filesz - 1] = 'x';
             })
             .bytes,
         false},
        {"no interpreter where this program has one", static_program.bytes, false},
        {"a shared library", testing::read_file(library), false},
        {"an object file", program.with_header([&](Header& h) { h.e_type = ET_REL; }), false},
        {"another machine", program.with_header([&](Header& h) { h.e_machine = EM_S390; }), false},
        {"a static program where this program is one", static_program.bytes, true, true},
        {"a program with an interpreter where this program has none", program.bytes, false, true},
    };
    for (const Case& c : cases) {
        const auto checked = check(c.offered, c.static_own ? static_program.bytes : program.bytes);
        EXPECT_EQ(checked.ok(), c.accepted) << c.name;
        if (!c.accepted && !checked.ok()) {
            EXPECT_EQ(checked.message(), not_a_program_text) << c.name;
        }
    }
}

TEST_F(ProgramHeader, TheRunningProgramIsOfItsOwnKind) {
    const base::Descriptor self(::open("/proc/self/exe", O_RDONLY));
    EXPECT_TRUE(check_runs_here(self.get()).ok());
    const base::Descriptor library(::open(testing::loaded_library("libsodium").c_str(), O_RDONLY));
    const auto refused = check_runs_here(library.get());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), not_a_program_text);
}

// True when no process `pid` exists, not even one waiting to be reaped.
bool gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The pids a program under check wrote to `file`, one a line.
std::vector<pid_t> pids_in(const fs::path& file) {
    std::vector<pid_t> pids;
    std::istringstream lines(testing::read_file(file));
    for (pid_t pid = 0; lines >> pid;) {
        pids.push_back(pid);
    }
    return pids;
}

class StartCheck : public ::testing::Test {
  protected:
    fs::path script(const std::string& body, mode_t mode = 0755) {
        const fs::path path = dir_.path() / ("program-" + std::to_string(++made_));
        testing::write_file(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), mode);
        return path;
    }
    TempDir dir_;
    int made_ = 0;
};

TEST_F(StartCheck, OnlyAProgramThatPrintsTheOfferedVersionAndEndsWellStarts) {
    ::setenv("QM_START_CHECK_PROBE", "here", 1);
    const fs::path left = dir_.path() / "left";
    struct Case {
        const char* name;
        std::string body;
        bool starts;
        mode_t mode = 0755;
    };
    const Case cases[] = {
        {"prints the version", "echo 0.2.0", true},
        {"prints it without a line break", "printf 0.2.0", true},
        {"is given the flag alone", "[ $# = 1 ] && [ \"$1\" = --print-version ] && echo 0.2.0",
         true},
        {"reads an empty stdin", "if read -r line; then echo \"$line\"; else echo 0.2.0; fi", true},
        {"runs in this environment", "[ \"$QM_START_CHECK_PROBE\" = here ] && echo 0.2.0", true},
        {"talks on stderr", "echo noise >&2; echo 0.2.0", true},
        {"leaves a child holding stdout",
         "sleep 30 & echo $! > '" + left.string() + "'; echo 0.2.0", true},
        {"prints another version", "echo 0.3.0", false},
        {"prints a longer version", "echo 0.2.0.1", false},
        {"prints more after it", "echo 0.2.0; echo ready", false},
        {"prints two line breaks", "printf '0.2.0\\n\\n'", false},
        {"prints nothing", "exit 0", false},
        {"prints it and exits 1", "echo 0.2.0; exit 1", false},
        {"is killed after printing it", "echo 0.2.0; kill -9 $$", false},
        {"floods its output", "yes 0.2.0", false},
        {"may not be run", "echo 0.2.0", false, 0644},
    };
    for (const Case& c : cases) {
        const auto checked = check_starts(script(c.body, c.mode), "0.2.0", std::chrono::seconds{5});
        EXPECT_EQ(checked.ok(), c.starts) << c.name;
        if (!c.starts && !checked.ok()) {
            EXPECT_EQ(checked.message(), did_not_start_text) << c.name;
        }
    }
    EXPECT_FALSE(check_starts(dir_.path() / "absent", "0.2.0", std::chrono::seconds{5}).ok());
    ::unsetenv("QM_START_CHECK_PROBE");
    const pid_t child = std::atoi(testing::read_file(left).c_str());
    ASSERT_GT(child, 0);
    EXPECT_TRUE(gone(child)) << "the child left holding stdout";
}

// True once no process `pid` runs (gone, or a zombie that no longer runs), waiting for it up
// to a generous bound.
bool ends(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t state = stat.rfind(')');
        if (stat.empty() || state == std::string::npos || stat[state + 2] == 'Z') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A program that never ends is killed at the limit, with what it started.
TEST_F(StartCheck, AProgramPastTheLimitIsKilledWithItsChildren) {
    const fs::path pids = dir_.path() / "pids";
    const fs::path program = script("sleep 600 & echo $! > '" + pids.string() + "'; echo $$ >> '" +
                                    pids.string() + "'; exec sleep 600");
    const auto checked = check_starts(program, "0.2.0", std::chrono::seconds{1});
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.message(), did_not_start_text);
    const std::string text = testing::read_file(pids);
    const pid_t child = std::atoi(text.c_str());
    const pid_t started = std::atoi(text.c_str() + text.find('\n') + 1);
    ASSERT_GT(child, 0);
    ASSERT_GT(started, 0);
    // The started program was reaped here: its pid names no process of ours any more.
    EXPECT_NE(::kill(started, 0), 0);
    EXPECT_TRUE(ends(child));
}

// Shell lines that start a `sleep 600` and add its pid to `pids`: one in the program's process
// group, and one in a session (so a group) of its own, recorded once it is there.
std::string group_child(const fs::path& pids) {
    return "sleep 600 & echo $! >> '" + pids.string() + "'\n";
}
std::string session_child(const fs::path& pids) {
    return "setsid sleep 600 & p=$!\n"
           "until [ \"$(cut -d' ' -f6 /proc/$p/stat)\" = $p ]; do :; done\n"
           "echo $p >> '" +
           pids.string() + "'\n";
}

// However the check ends, no process the program started is left when it returns.
TEST_F(StartCheck, NothingTheProgramStartedOutlivesTheCheck) {
    struct Case {
        const char* name;
        std::string ending;  // the program's last line
        bool starts;
        std::chrono::milliseconds limit = std::chrono::seconds{30};
    };
    const Case cases[] = {
        {"it starts", "echo 0.2.0", true},
        {"it prints another version", "echo 0.3.0", false},
        {"it exits 1", "echo 0.2.0; exit 1", false},
        {"it is killed", "kill -9 $$", false},
        {"it floods its output", "exec yes 0.2.0", false},
        {"it runs past the limit", "exec sleep 600", false, std::chrono::seconds{5}},
    };
    for (const Case& c : cases) {
        const fs::path pids = dir_.path() / ("pids-" + std::to_string(made_));
        const fs::path program = script(group_child(pids) + session_child(pids) + "echo $$ >> '" +
                                        pids.string() + "'\n" + c.ending);
        EXPECT_EQ(check_starts(program, "0.2.0", c.limit).ok(), c.starts) << c.name;
        const std::vector<pid_t> left = pids_in(pids);
        EXPECT_EQ(left.size(), 3u) << c.name;
        for (const pid_t pid : left) {
            EXPECT_TRUE(gone(pid)) << c.name << ": process " << pid;
        }
    }
}

// A program that ends while a check runs on one of its threads leaves nothing of the checked
// program running: the program under check hangs, with a child in its group and one outside.
TEST_F(StartCheck, NothingOfTheCheckOutlivesTheProgram) {
    struct Case {
        const char* name;
        int signal;  // SIGUSR1: the program ends itself with _Exit from its main thread
    };
    const Case cases[] = {
        {"it ends with _Exit", SIGUSR1},
        {"it is killed", SIGKILL},
    };
    for (const Case& c : cases) {
        const fs::path pids = dir_.path() / ("pids-" + std::to_string(made_));
        const fs::path ready = dir_.path() / ("ready-" + std::to_string(made_));
        ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
        const base::Descriptor ready_fd(::open(ready.c_str(), O_RDONLY | O_NONBLOCK));
        ASSERT_TRUE(ready_fd.valid());
        const fs::path program =
            script(group_child(pids) + session_child(pids) + "echo $$ >> '" + pids.string() +
                   "'\necho > '" + ready.string() + "'\nexec sleep 600");
        const pid_t host = ::fork();
        ASSERT_GE(host, 0);
        if (host == 0) {
            sigset_t end;
            sigemptyset(&end);
            sigaddset(&end, SIGUSR1);
            ::pthread_sigmask(SIG_BLOCK, &end, nullptr);
            std::thread([&] {
                (void)check_starts(program, "0.2.0", std::chrono::minutes{10});
            }).detach();
            int signal = 0;
            ::sigwait(&end, &signal);
            std::_Exit(0);
        }
        pollfd started{ready_fd.get(), POLLIN, 0};
        const bool seen = ::poll(&started, 1, 60'000) == 1;
        ::kill(host, c.signal);
        ::waitpid(host, nullptr, 0);
        ASSERT_TRUE(seen) << c.name << ": the program under check never started";
        const std::vector<pid_t> left = pids_in(pids);
        EXPECT_EQ(left.size(), 3u) << c.name;
        for (const pid_t pid : left) {
            EXPECT_TRUE(ends(pid)) << c.name << ": process " << pid;
        }
    }
}

// The rig lock is held on a descriptor this program opened close-on-exec, as it opens all of
// its own; the reaper is a fork, not a new program, so it lets go of them only by closing them.
// During the check this program lets the lock go and another process, the program under
// check, takes it: it prints the version only when it got the lock.
TEST_F(StartCheck, TheReaperHoldsNoneOfThisProgramsDescriptors) {
    const fs::path lock = dir_.path() / "rig.lock";
    base::Descriptor held(::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(held.valid());
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    const fs::path ready = dir_.path() / "ready";
    const fs::path go = dir_.path() / "go";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    const base::Descriptor ready_fd(::open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // Read and write: the program's read of it does not wait for a writer, only for the line.
    const base::Descriptor go_fd(::open(go.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(ready_fd.valid() && go_fd.valid());
    const fs::path program = script("echo > '" + ready.string() + "'\nread line < '" + go.string() +
                                    "'\nflock -n '" + lock.string() + "' true && echo 0.2.0");

    bool started = false;
    std::thread check(
        [&] { started = check_starts(program, "0.2.0", std::chrono::minutes{1}).ok(); });
    pollfd ready_to_lock{ready_fd.get(), POLLIN, 0};
    const bool seen = ::poll(&ready_to_lock, 1, 60'000) == 1;
    held.close();
    const bool told = ::write(go_fd.get(), "\n", 1) == 1;
    check.join();
    ASSERT_TRUE(seen && told) << "the program under check never started";
    EXPECT_TRUE(started) << "the lock was still held while the check ran";
}

// The system call process `pid` waits in, or -1 when it waits in none (or cannot be read).
long waiting_in(pid_t pid) {
    const std::string call = testing::read_file("/proc/" + std::to_string(pid) + "/syscall");
    if (call.empty() || call[0] < '0' || call[0] > '9') {
        return -1;
    }
    return std::atol(call.c_str());
}

// The processes whose parent is this one.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = testing::read_file(entry.path() / "stat");
        const std::size_t end = stat.rfind(')');
        if (end != std::string::npos && end + 4 < stat.size() &&
            std::atoi(stat.c_str() + end + 4) == ::getpid()) {
            found.push_back(std::atoi(name.c_str()));
        }
    }
    return found;
}

// A program file still open for writing (another process's child between its fork and exec
// holds it so) cannot be run until the writer lets go. The check tries it, is refused, and
// once it waits to try again the writer lets go: the check goes on and the program starts.
TEST_F(StartCheck, AProgramFileBusyAtTheStartRunsOnceItsWriterLetsGo) {
    const fs::path program = script("echo 0.2.0");
    base::Descriptor writer(::open(program.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer.valid());
    std::atomic<bool> done{false};
    bool started = false;
    std::thread check([&] {
        started = check_starts(program, "0.2.0", std::chrono::minutes{1}).ok();
        done = true;
    });
    // The reaper, this process's one child, waits in no other call before the program runs.
    bool refused = false;
    for (int i = 0; i < 60'000 && !done && !refused; ++i) {
        for (const pid_t child : children()) {
            refused = refused || waiting_in(child) == SYS_rt_sigtimedwait;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.close();
    check.join();
    EXPECT_TRUE(started) << (refused ? "refused while busy, and not tried again"
                                     : "gave up at the first refusal");
}

}  // namespace
}  // namespace quillmark::app
