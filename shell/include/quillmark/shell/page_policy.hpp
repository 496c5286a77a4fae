#pragma once

#include <span>
#include <string>
#include <string_view>

#include "quillmark/app/config/embedded_files.hpp"

namespace quillmark::shell {

// The policy a page is served with: the configured one, its scripts allowed from our own
// origin or by hash, and its commands sent to our own origin, where the bridge listens.
std::string page_policy(std::string_view configured,
                        std::span<const app::config::PolicyHash> hashes);

}  // namespace quillmark::shell
