// What a refusal at accept costs: the owners of a batch of `Batch` accepted connections (a
// turn's share, or all the server holds for one verdict), looked up from the kernel's socket
// diagnostics and from /proc/net/tcp, with `Background` other client sockets open in the same
// namespace (as under another program's flood); and one connection's owner alone for
// comparison. Run inside tools/in-netns.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "http/peer_owner.hpp"

namespace {

using http::OwnerSources;
using http::PeerOwnerLookup;
using http::TcpPeer;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A listener with `count` accepted connections: every client socket open, and the peers.
class Connections {
  public:
    explicit Connections(std::size_t count) {
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto address = loopback(0);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4096);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        for (std::size_t i = 0; i < count; ++i) {
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                break;
            }
            TcpPeer peer{address, {}};
            socklen_t size = sizeof peer.remote;
            const int server =
                accept4(listener_, reinterpret_cast<sockaddr*>(&peer.remote), &size, SOCK_CLOEXEC);
            fds_.push_back(client);
            fds_.push_back(server);
            peers_.push_back(peer);
        }
    }
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;
    // Reset, so that no time-wait sockets are left to weigh on the benchmarks after it.
    ~Connections() {
        const linger now{1, 0};
        for (const int fd : fds_) {
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
            ::close(fd);
        }
        ::close(listener_);
    }
    const std::vector<TcpPeer>& peers() const { return peers_; }

  private:
    int listener_ = -1;
    std::vector<int> fds_;
    std::vector<TcpPeer> peers_;
};

void owners_of_a_batch(benchmark::State& state, OwnerSources sources) {
    const auto batch = static_cast<std::size_t>(state.range(1));
    const Connections open(batch + static_cast<std::size_t>(state.range(0)));
    const std::span<const TcpPeer> peers(open.peers().data(), batch);
    PeerOwnerLookup lookup(sources);
    for (auto _ : state) {
        auto owners = lookup.owners(peers);
        benchmark::DoNotOptimize(owners);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}

void BM_OwnersOfABatch_Diagnostics(benchmark::State& state) {
    owners_of_a_batch(state, OwnerSources::diagnostics_then_table);
}
void BM_OwnersOfABatch_Table(benchmark::State& state) {
    owners_of_a_batch(state, OwnerSources::table_only);
}

void BM_OwnerOfOne_Diagnostics(benchmark::State& state) {
    const Connections open(1 + static_cast<std::size_t>(state.range(0)));
    PeerOwnerLookup lookup;
    for (auto _ : state) {
        auto owner = lookup.owner(open.peers().front());
        benchmark::DoNotOptimize(owner);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_OwnersOfABatch_Diagnostics)
    ->ArgNames({"Background", "Batch"})
    ->ArgsProduct({{0, 5000}, {512, 4096}});
BENCHMARK(BM_OwnersOfABatch_Table)
    ->ArgNames({"Background", "Batch"})
    ->ArgsProduct({{0, 5000}, {512, 4096}});
BENCHMARK(BM_OwnerOfOne_Diagnostics)->ArgName("Background")->Arg(0)->Arg(5000);
BENCHMARK_MAIN();
