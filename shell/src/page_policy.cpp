/*
 * Builds a Content-Security-Policy value: the configured text, then script-src allowing 'self' and
 * each given hash source, then connect-src allowing 'self'.
 */
#include "quillmark/shell/page_policy.hpp"

namespace quillmark::shell {

std::string page_policy(std::string_view configured,
                        std::span<const app::config::PolicyHash> hashes) {
    std::string policy(configured);
    policy += "; script-src 'self'";
    for (const auto& hash : hashes) {
        policy += ' ';
        policy += hash.source;
    }
    policy += "; connect-src 'self'";
    return policy;
}

}  // namespace quillmark::shell
