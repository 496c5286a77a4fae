#include "http/peer_owner.hpp"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace http {
namespace {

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

// "0100007F:1F90": the address as the kernel keeps it, the port in host order.
bool same_end(std::string_view field, const sockaddr_in& address) {
    const auto colon = field.find(':');
    std::uint32_t ip = 0;
    std::uint16_t port = 0;
    return colon != std::string_view::npos && hex_number(field.substr(0, colon), ip) &&
           hex_number(field.substr(colon + 1), port) && ip == address.sin_addr.s_addr &&
           port == ntohs(address.sin_port);
}

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            break;
        }
        line.remove_prefix(start);
        const auto end = line.find_first_of(" \t");
        fields.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return fields;
}

}  // namespace

std::optional<uid_t> owner_in_tcp_table(std::string_view table, const TcpPeer& peer) {
    while (!table.empty()) {
        const auto eol = table.find('\n');
        const auto fields = fields_of(table.substr(0, eol));
        table.remove_prefix(eol == std::string_view::npos ? table.size() : eol + 1);
        // sl, local address, remote address, state, queues, timer, retransmits, uid, ...
        if (fields.size() < 8 || !same_end(fields[1], peer.remote) ||
            !same_end(fields[2], peer.local)) {
            continue;
        }
        uid_t uid = 0;
        const auto text = fields[7];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), uid);
        if (ec == std::errc() && end == text.data() + text.size()) {
            return uid;
        }
    }
    return std::nullopt;
}

PeerOwnerLookup::PeerOwnerLookup()
    : diag_(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {
    if (diag_.valid()) {
        // The kernel answers while it takes the question; this only bounds a kernel that won't.
        timeval timeout{0, 100 * 1000};
        setsockopt(diag_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
}

std::optional<uid_t> PeerOwnerLookup::ask_kernel(const TcpPeer& peer, bool& answered) {
    answered = false;
    if (!diag_.valid()) {
        return std::nullopt;
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } question{};
    question.header.nlmsg_len = sizeof question;
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = NLM_F_REQUEST;
    question.header.nlmsg_seq = ++sequence_;
    question.request.sdiag_family = AF_INET;
    question.request.sdiag_protocol = IPPROTO_TCP;
    question.request.idiag_states = ~0u;
    // The client's socket: its own end is our remote one.
    question.request.id.idiag_sport = peer.remote.sin_port;
    question.request.id.idiag_dport = peer.local.sin_port;
    question.request.id.idiag_src[0] = peer.remote.sin_addr.s_addr;
    question.request.id.idiag_dst[0] = peer.local.sin_addr.s_addr;
    question.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    question.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(diag_.get(), &question, sizeof question, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof question)) {
        return std::nullopt;
    }
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t got = recv(diag_.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        auto length = static_cast<unsigned>(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, length);
             message = NLMSG_NEXT(message, length)) {
            if (message->nlmsg_seq != sequence_) {
                continue;  // the answer to a question that timed out
            }
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                answered = error->error == -ENOENT;
                return std::nullopt;
            }
            if (message->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                message->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                answered = true;
                return static_cast<const inet_diag_msg*>(NLMSG_DATA(message))->idiag_uid;
            }
        }
    }
}

quillmark::base::Result<uid_t> PeerOwnerLookup::owner(const TcpPeer& peer) {
    bool answered = false;
    if (const auto uid = ask_kernel(peer, answered)) {
        return *uid;
    }
    if (!answered) {
        std::ifstream file("/proc/net/tcp");
        const std::string table{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
        if (const auto uid = owner_in_tcp_table(table, peer)) {
            return *uid;
        }
    }
    return quillmark::base::make_error("no owner found for the connection from " +
                                       address_text(peer.remote));
}

}  // namespace http
