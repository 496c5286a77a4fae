#include <charconv>

#include "quillmark/app/config/app_settings.hpp"

namespace quillmark::app::config {
namespace {

bool parse_number(std::string_view text, std::uint64_t& out) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Dot-separated, non-empty identifiers of ASCII letters, digits and hyphens.
bool valid_identifiers(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    std::size_t run = 0;
    for (char c : text) {
        if (c == '.') {
            if (run == 0) {
                return false;
            }
            run = 0;
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '-') {
            ++run;
        } else {
            return false;
        }
    }
    return run != 0;
}

}  // namespace

varnel::model::Result<SemVer> parse_semver(std::string_view text) {
    const auto fail = [&] {
        return varnel::model::make_error("invalid version \"" + std::string(text) + "\"");
    };
    SemVer version;
    auto core = text;
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
        if (!valid_identifiers(version.build)) {
            return fail();
        }
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre = std::string(core.substr(dash + 1));
        core = core.substr(0, dash);
        if (!valid_identifiers(version.pre)) {
            return fail();
        }
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        const auto dot = i < 2 ? core.find('.') : std::string_view::npos;
        if (i < 2 && dot == std::string_view::npos) {
            return fail();
        }
        if (!parse_number(core.substr(0, dot), *parts[i])) {
            return fail();
        }
        core = i < 2 ? core.substr(dot + 1) : std::string_view{};
    }
    return version;
}

}  // namespace quillmark::app::config
