#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/base/result.hpp"

namespace quillmark::app {

// latest.json:
// {"version": "0.2.0", "notes": "…" or null or absent,
//  "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<.minisig text>"}}}
// Keys it does not name are skipped.
struct ManifestDownload {
    std::string url;
    std::string signature;
};

struct Manifest {
    std::string version;
    std::optional<std::string> notes;
    std::map<std::string, ManifestDownload, std::less<>> platforms;
};

base::Result<Manifest> read_manifest(std::string_view text);

}  // namespace quillmark::app
