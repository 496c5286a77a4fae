// Preloaded into the program by the end-to-end tests, as a kernel without socket diagnostics
// would be: a socket for them can't be made, so the owner of a connection is looked for in
// the table of TCP sockets alone. Says so once on stderr when it first refuses.
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {
std::atomic<bool> told = false;
}  // namespace

extern "C" int socket(int domain, int type, int protocol) {
    if (domain == AF_NETLINK && protocol == NETLINK_SOCK_DIAG) {
        if (!told.exchange(true)) {
            constexpr char line[] = "no_sock_diag: socket diagnostics refused\n";
            [[maybe_unused]] auto written = write(2, line, sizeof line - 1);
        }
        errno = EPROTONOSUPPORT;
        return -1;
    }
    return static_cast<int>(syscall(SYS_socket, domain, type, protocol));
}
