#include "http/peer_owner.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <string>
#include <tuple>

namespace http {
namespace {

// Questions sent to the diagnostics in one message; their answers wait in the socket's
// receive buffer until read, so this bounds what it must hold.
constexpr std::size_t diag_round = 64;
constexpr std::size_t reply_room = 1024;  // an answer without extensions is far smaller

struct DiagQuestion {
    nlmsghdr header;
    inet_diag_req_v2 request;
};

std::string address_text(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

template <typename Number>
bool hex_number(std::string_view text, Number& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size();
}

// An end of a connection as the kernel's table writes it: the address as kept in memory,
// the port in host order.
using End = std::pair<std::uint32_t, std::uint16_t>;
using Ends = std::tuple<End, End>;  // the client's, then the server's

End end_of(const sockaddr_in& address) {
    return {address.sin_addr.s_addr, ntohs(address.sin_port)};
}

// "0100007F:1F90"
std::optional<End> parse_end(std::string_view field) {
    const auto colon = field.find(':');
    End end;
    if (colon == std::string_view::npos || !hex_number(field.substr(0, colon), end.first) ||
        !hex_number(field.substr(colon + 1), end.second)) {
        return std::nullopt;
    }
    return end;
}

// The first `count` blank-separated fields of a line (fewer when it has fewer).
std::size_t fields_of(std::string_view line, std::string_view* fields, std::size_t count) {
    std::size_t found = 0;
    while (found < count) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        const auto end = line.find_first_of(" \t");
        fields[found++] = line.substr(0, end);
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return found;
}

// Nothing once `stop` is set: a table that changes as it is read can take seconds.
std::string read_tcp_table(const std::stop_token& stop) {
    std::string table;
    const int fd = open("/proc/net/tcp", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return table;
    }
    // The kernel gives about a page a read, however much is asked for.
    char chunk[16 * 1024];
    for (;;) {
        if (stop.stop_requested()) {
            table.clear();
            break;
        }
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        table.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return table;
}

}  // namespace

std::vector<std::optional<uid_t>> owners_in_tcp_table(std::string_view table,
                                                      std::span<const TcpPeer> peers,
                                                      const std::stop_token& stop) {
    std::vector<std::optional<uid_t>> owners(peers.size());
    std::map<Ends, std::size_t> wanted;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        wanted.emplace(Ends{end_of(peers[i].remote), end_of(peers[i].local)}, i);
    }
    for (std::size_t lines = 0; !table.empty() && !wanted.empty(); ++lines) {
        if (lines % 1024 == 0 && stop.stop_requested()) {
            return std::vector<std::optional<uid_t>>(peers.size());
        }
        const auto eol = table.find('\n');
        const auto line = table.substr(0, eol);
        table.remove_prefix(eol == std::string_view::npos ? table.size() : eol + 1);
        // sl, local address, remote address, state, queues, timer, retransmits, uid, timeout,
        // inode
        std::string_view fields[10];
        if (fields_of(line, fields, 10) < 10) {
            continue;
        }
        const auto client = parse_end(fields[1]);
        const auto server = parse_end(fields[2]);
        if (!client || !server) {
            continue;
        }
        const auto it = wanted.find(Ends{*client, *server});
        uid_t uid = 0;
        unsigned long inode = 0;
        const auto uid_text = fields[7];
        const auto inode_text = fields[9];
        if (it == wanted.end() ||
            std::from_chars(uid_text.data(), uid_text.data() + uid_text.size(), uid).ptr !=
                uid_text.data() + uid_text.size() ||
            std::from_chars(inode_text.data(), inode_text.data() + inode_text.size(), inode).ptr !=
                inode_text.data() + inode_text.size() ||
            inode == 0) {
            continue;  // not ours to find, unreadable, or a socket no program holds
        }
        owners[it->second] = uid;
        wanted.erase(it);
    }
    return owners;
}

PeerOwnerLookup::PeerOwnerLookup(OwnerSources sources) {
    if (sources == OwnerSources::table_only) {
        return;
    }
    diag_ = quillmark::base::Descriptor(
        socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (diag_.valid()) {
        // A round's answers wait here until read; a lost one is asked of the table instead.
        const int room = static_cast<int>(diag_round * 4 * reply_room);
        setsockopt(diag_.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        replies_.resize(diag_round * reply_room);
    }
}

void PeerOwnerLookup::ask_kernel(std::span<const TcpPeer> peers, std::span<Finding> findings) {
    std::vector<DiagQuestion> questions(peers.size());
    const std::uint32_t first = sequence_ + 1;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        auto& q = questions[i];
        q.header.nlmsg_len = sizeof q;
        q.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        q.header.nlmsg_flags = NLM_F_REQUEST;
        q.header.nlmsg_seq = ++sequence_;
        q.request.sdiag_family = AF_INET;
        q.request.sdiag_protocol = IPPROTO_TCP;
        q.request.idiag_states = ~0u;
        // The client's socket: its own end is our remote one.
        q.request.id.idiag_sport = peers[i].remote.sin_port;
        q.request.id.idiag_dport = peers[i].local.sin_port;
        q.request.id.idiag_src[0] = peers[i].remote.sin_addr.s_addr;
        q.request.id.idiag_dst[0] = peers[i].local.sin_addr.s_addr;
        q.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        q.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    const auto size = questions.size() * sizeof(DiagQuestion);
    ssize_t sent = 0;
    do {
        sent = sendto(diag_.get(), questions.data(), size, 0, reinterpret_cast<sockaddr*>(&kernel),
                      sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(size)) {
        return;
    }
    // The kernel has answered every question by the time the send returns.
    mmsghdr messages[diag_round] = {};
    iovec parts[diag_round];
    std::size_t left = peers.size();
    while (left > 0) {
        const auto slots = std::min(left, diag_round);
        for (std::size_t i = 0; i < slots; ++i) {
            parts[i] = {replies_.data() + i * reply_room, reply_room};
            messages[i].msg_hdr = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int got =
            recvmmsg(diag_.get(), messages, static_cast<unsigned>(slots), MSG_DONTWAIT, nullptr);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;  // the rest went missing (ENOBUFS): the table is asked for them
        }
        for (int m = 0; m < got; ++m) {
            auto length = static_cast<unsigned>(messages[m].msg_len);
            for (auto* message = reinterpret_cast<nlmsghdr*>(parts[m].iov_base);
                 NLMSG_OK(message, length); message = NLMSG_NEXT(message, length)) {
                const std::uint32_t index = message->nlmsg_seq - first;
                if (index >= peers.size() || findings[index].final) {
                    continue;  // the answer to an earlier round's question
                }
                if (message->nlmsg_type == NLMSG_ERROR) {
                    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                    findings[index].final = error->error == -ENOENT;
                } else if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                           message->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
                    findings[index].final = true;
                    if (found->idiag_inode != 0) {
                        findings[index].owner = found->idiag_uid;
                    }
                } else {
                    continue;
                }
                --left;
            }
        }
    }
}

std::vector<std::optional<uid_t>> PeerOwnerLookup::owners(std::span<const TcpPeer> peers,
                                                          const std::stop_token& stop) {
    std::vector<Finding> findings(peers.size());
    if (diag_.valid()) {
        // Once `stop` is set the rest are left to the table, which gives nothing then.
        for (std::size_t at = 0; at < peers.size() && !stop.stop_requested(); at += diag_round) {
            const auto count = std::min(diag_round, peers.size() - at);
            ask_kernel(peers.subspan(at, count), std::span(findings).subspan(at, count));
        }
    }
    std::vector<TcpPeer> unanswered;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (!findings[i].final) {
            unanswered.push_back(peers[i]);
        }
    }
    std::vector<std::optional<uid_t>> owners(peers.size());
    std::vector<std::optional<uid_t>> from_table;
    if (!unanswered.empty()) {
        from_table = owners_in_tcp_table(read_tcp_table(stop), unanswered, stop);
    }
    for (std::size_t i = 0, next = 0; i < peers.size(); ++i) {
        owners[i] = findings[i].final ? findings[i].owner : from_table[next++];
    }
    return owners;
}

quillmark::base::Result<uid_t> PeerOwnerLookup::owner(const TcpPeer& peer) {
    if (const auto found = owners(std::span(&peer, 1)).front()) {
        return *found;
    }
    return quillmark::base::make_error("no owner found for the connection from " +
                                       address_text(peer.remote));
}

}  // namespace http
