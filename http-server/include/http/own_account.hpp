#pragma once

#include "http/loopback_http_server.hpp"
#include "http/peer_owner.hpp"

namespace http {

// Admits only the connections whose client socket belongs to the account this program runs
// as, looking up a whole batch at once. One whose owner can't be known is refused whatever
// that account is, root included: an orphaned socket, or one neither source can find.
LoopbackHttpServer::Admit own_account_only(
    OwnerSources sources = OwnerSources::diagnostics_then_table);

}  // namespace http
