#pragma once

#include <string>
#include <string_view>

#include "quillmark/app/config/embedded_files.hpp"

namespace quillmark::shell {

// One answer to a request for a file of the page, as any way of serving it sends it.
struct PageFile {
    int status = 404;
    std::string body;
    std::string content_type;
    std::string policy;  // the Content-Security-Policy header; empty: no header
};

// The plain 404 "Not Found" answer.
PageFile page_not_found();

// The embedded file at exactly `path`, with its content type and the page's security policy
// (`configured` with the path's hashes); a plain 404 "Not Found" when there is no such file.
PageFile page_file_for(const app::config::EmbeddedFiles& files, std::string_view configured,
                       std::string_view path);

}  // namespace quillmark::shell
