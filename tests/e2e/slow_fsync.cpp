// Preloaded into the program by the exit tests (LD_PRELOAD) to play a slow disk: while the file
// $QM_SLOW_FSYNC_DIR/hold exists, an fsync of the rig's temporary file first creates
// $QM_SLOW_FSYNC_DIR/held and then waits as many milliseconds as the hold file says, before the
// real fsync. While $QM_SLOW_FSYNC_DIR/fail exists (after any hold), that fsync fails with the
// error number the file holds, as a full disk's does. Every other fsync, and every fsync without
// the folder set, is the real one.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

bool is_rig_temporary(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    return length > 0 &&
           std::string_view(target, static_cast<std::size_t>(length)).ends_with("/rig.json.tmp");
}

// The error number the fsync is to fail with, or 0.
int hold_if_asked(int fd) {
    const char* folder = std::getenv("QM_SLOW_FSYNC_DIR");
    if (folder == nullptr || !is_rig_temporary(fd)) {
        return 0;
    }
    const std::string dir(folder);
    long milliseconds = 0;
    if (std::ifstream hold(dir + "/hold"); hold >> milliseconds) {
        const int held = open((dir + "/held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (held >= 0) {
            close(held);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    int error = 0;
    if (std::ifstream fail(dir + "/fail"); fail >> error) {
        return error;
    }
    return 0;
}

}  // namespace

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    if (const int error = hold_if_asked(fd); error != 0) {
        errno = error;
        return -1;
    }
    return real(fd);
}
