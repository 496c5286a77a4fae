/*
 * Turns a requested path into a page answer from the embedded files: a found file gives a 200 with
 * a copy of its bytes, a type chosen by its path and a policy; otherwise a plain-text 404.
 */
#include "quillmark/shell/page_file.hpp"

#include "quillmark/shell/page_policy.hpp"

namespace quillmark::shell {

PageFile page_not_found() {
    // The empty last member means a 404 carries no policy.
    return {404, "Not Found", "text/plain; charset=utf-8", {}};
}

PageFile page_file_for(const app::config::EmbeddedFiles& files, std::string_view configured,
                       std::string_view path) {
    auto body = app::config::find_embedded_file(files, path);
    if (!body) {
        return page_not_found();
    }
    return {200, std::string(body->begin(), body->end()),
            std::string(app::config::content_type_for(path)),
            page_policy(configured, app::config::policy_hashes_for(files, path))};
}

}  // namespace quillmark::shell
