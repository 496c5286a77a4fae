#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "quillmark/base/descriptor.hpp"
#include "quillmark/base/result.hpp"

namespace http {

// The two ends of an accepted TCP connection, as the server's side sees them.
struct TcpPeer {
    sockaddr_in local{};   // the server's address
    sockaddr_in remote{};  // the client's
};

// Finds the account that owns the client's socket of a TCP connection on this computer, from
// the kernel's socket diagnostics (an exact look-up of the connection's four addresses), or
// else from its table of TCP sockets. Not thread-safe: one per thread.
class PeerOwnerLookup {
  public:
    PeerOwnerLookup();
    PeerOwnerLookup(PeerOwnerLookup&&) noexcept = default;
    PeerOwnerLookup& operator=(PeerOwnerLookup&&) noexcept = default;

    quillmark::base::Result<uid_t> owner(const TcpPeer& peer);

  private:
    std::optional<uid_t> ask_kernel(const TcpPeer& peer, bool& answered);

    quillmark::base::Descriptor diag_;
    std::uint32_t sequence_ = 0;
};

// The owner of the client's socket as a table in the form of /proc/net/tcp gives it.
std::optional<uid_t> owner_in_tcp_table(std::string_view table, const TcpPeer& peer);

}  // namespace http
