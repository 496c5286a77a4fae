#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "quillmark/base/descriptor.hpp"
#include "quillmark/base/result.hpp"

namespace http {

// The two ends of an accepted TCP connection, as the server's side sees them.
struct TcpPeer {
    sockaddr_in local{};   // the server's address
    sockaddr_in remote{};  // the client's
};

// Where the owner of a connection's client socket is looked for.
enum class OwnerSources {
    // The kernel's socket diagnostics; its table of TCP sockets for what they cannot answer.
    diagnostics_then_table,
    // The table alone, as on a kernel without socket diagnostics.
    table_only,
};

// Finds the account that owns the client's socket of a TCP connection on this computer, from
// the kernel's socket diagnostics (an exact look-up of the connection's four addresses), or
// else from its table of TCP sockets. A socket its program has closed has no owner: orphaned,
// it has no inode, and the kernel may give it uid 0. Not thread-safe: one per thread.
class PeerOwnerLookup {
  public:
    explicit PeerOwnerLookup(OwnerSources sources = OwnerSources::diagnostics_then_table);
    PeerOwnerLookup(PeerOwnerLookup&&) noexcept = default;
    PeerOwnerLookup& operator=(PeerOwnerLookup&&) noexcept = default;

    // The owners of many connections at once, in their order: one round of questions to the
    // kernel and at most one read of its table for all of them. None where it can't be known,
    // and none for every peer not yet found once `stop` is set.
    std::vector<std::optional<uid_t>> owners(std::span<const TcpPeer> peers,
                                             const std::stop_token& stop = {});
    quillmark::base::Result<uid_t> owner(const TcpPeer& peer);

  private:
    struct Finding {
        bool final = false;  // the diagnostics had the last word: found, orphaned or no such
        std::optional<uid_t> owner;
    };
    // Asks the diagnostics about up to `diag_round` peers with one message.
    void ask_kernel(std::span<const TcpPeer> peers, std::span<Finding> findings);

    quillmark::base::Descriptor diag_;
    std::uint32_t sequence_ = 0;
    std::vector<char> replies_;  // room for a round of the kernel's answers
};

// The owners of the client's sockets as a table in the form of /proc/net/tcp gives them, in
// the order of `peers`; none for a peer it lacks or whose socket has no inode, and none for
// any once `stop` is set while it is searched.
std::vector<std::optional<uid_t>> owners_in_tcp_table(std::string_view table,
                                                      std::span<const TcpPeer> peers,
                                                      const std::stop_token& stop = {});

}  // namespace http
