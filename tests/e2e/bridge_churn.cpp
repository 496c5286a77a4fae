// Another account's connection flood against the bridge, for the end-to-end tests: `count`
// connects to the port kept going, each sending nothing, each opened anew as soon as the
// program ends it. Starts as root and runs as the account `uid`. Prints "ready" once every
// connect has been started, and its counts when SIGTERM ends it.
//
//   bridge_churn <port> <count> <uid>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "quillmark/testing/connection_churn.hpp"

namespace {
volatile sig_atomic_t stopping = 0;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bridge_churn <port> <count> <uid>\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const int count = std::atoi(argv[2]);
    const auto uid = static_cast<uid_t>(std::atoi(argv[3]));
    // A descriptor for each connect, while still allowed to raise the limit.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (setgid(uid) != 0 || setuid(uid) != 0) {
        std::perror("setuid");
        return 2;
    }
    signal(SIGTERM, [](int) { stopping = 1; });
    signal(SIGPIPE, SIG_IGN);
    quillmark::testing::ChurnCounts counts;
    int rounds = 0;
    quillmark::testing::churn_connections(
        port, count,
        [&] {
            // Asked again after the first round of connects.
            if (++rounds == 2) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
            return stopping != 0;
        },
        counts);
    std::fprintf(stderr, "bridge_churn: %ld connects, %ld ended by the program\n",
                 counts.opened.load(), counts.ended.load());
    return 0;
}
