#pragma once

#include "quillmark/shell/front_end.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace quillmark::shell {

// The page lives at quillmark://app/, served by the view's own context from the embedded
// files: a secure origin of its own, reached by no socket.
inline constexpr char page_scheme[] = "quillmark";
inline constexpr char page_origin[] = "quillmark://app";
inline constexpr char page_start[] = "quillmark://app/index.html";

// Makes `context` answer every request of the page's scheme from `page`'s files, with the
// content type and security policy the bridge sends. Before the first view of `context` loads.
void serve_page_scheme(WebKitWebContext* context, const PageContent& page);

}  // namespace quillmark::shell
