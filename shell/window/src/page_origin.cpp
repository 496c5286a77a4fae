#include "quillmark/shell/page_origin.hpp"

namespace quillmark::shell {

std::string origin_of(std::string_view address) {
    const auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) {
        return {};
    }
    const auto path = address.find_first_of("/?#", scheme_end + 3);
    return std::string(address.substr(0, path));
}

bool is_same_origin(std::string_view uri, std::string_view origin) {
    if (origin.empty() || !uri.starts_with(origin)) {
        return false;
    }
    // The origin must end where the URI's authority does: not "…:80" of "…:8080", nor a user
    // part of "…:80@elsewhere".
    const auto rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace quillmark::shell
