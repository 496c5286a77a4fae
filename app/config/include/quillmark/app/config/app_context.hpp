#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quillmark/app/config/app_settings.hpp"
#include "quillmark/app/config/embedded_files.hpp"
#include "quillmark/app/config/permissions.hpp"
#include "quillmark/base/result.hpp"

namespace quillmark::app::config {

struct RgbaImage {
    std::vector<std::uint8_t> pixels;  // rows top to bottom, four bytes a pixel
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Built once at start and never changed; the shell owns it from then on.
struct AppContext {
    AppSettings settings;
    std::unique_ptr<const EmbeddedFiles> embedded_files;
    // None here: the program file carries no icon resource on this system.
    std::optional<RgbaImage> default_window_icon;
    PackageDetails package;
    PermissionCatalogue permissions;
    GrantList grants;
};

// The program's context around the page's files. Fails only if a built-in text does not parse.
base::Result<AppContext> make_app_context(EmbeddedFiles files);

// The body of the start-up thread.
base::Result<AppContext> build_context_on_thread(EmbeddedFiles files);

}  // namespace quillmark::app::config
