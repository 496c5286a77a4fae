/*
 * Builds an admission check that admits a TCP peer only when its owning user is found and equals
 * this process's effective user id.
 */
#include "http/own_account.hpp"

#include <unistd.h>

#include <memory>

namespace http {

LoopbackHttpServer::Admit own_account_only(OwnerSources sources) {
    auto lookup = std::make_shared<PeerOwnerLookup>(sources);
    return [lookup, self = geteuid()](std::span<const TcpPeer> peers, std::stop_token stop) {
        const auto owners = lookup->owners(peers, stop);
        std::vector<bool> admitted(owners.size());
        for (std::size_t i = 0; i < owners.size(); ++i) {
            // A peer whose owner could not be found is refused.
            admitted[i] = owners[i] && *owners[i] == self;
        }
        return admitted;
    };
}

}  // namespace http
