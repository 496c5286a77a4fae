/*
 * Serves the page's scheme from the embedded files on a WebKit context. Registration hands WebKit
 * a heap SchemeSource, freed by free_source when the context lets it go. Each request then checks
 * its origin and asks page_file_for for the file under the configured policy. It answers with a
 * copy of the body, its status, its content type and, when there is one, its security policy
 * header.
 */
#include "page_scheme.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "quillmark/shell/page_file.hpp"
#include "quillmark/shell/page_origin.hpp"

namespace quillmark::shell {
namespace {

struct SchemeSource {
    // Not owned: the files must outlive the context.
    const app::config::EmbeddedFiles* files;
    std::string configured_policy;
};

void answer(WebKitURISchemeRequest* request, gpointer data) {
    const auto* source = static_cast<const SchemeSource*>(data);
    // Another host of the scheme is not our page: it gets nothing of it.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto file = uri && is_same_origin(uri, page_origin)
                          ? page_file_for(*source->files, source->configured_policy,
                                          webkit_uri_scheme_request_get_path(request))
                          : page_not_found();

    const auto size = static_cast<gssize>(file.body.size());
    // The body is copied, since `file` is gone once this returns; the stream frees the copy with
    // g_free.
    GInputStream* stream = g_memory_input_stream_new_from_data(
        g_memdup2(file.body.data(), file.body.size()), size, g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(file.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, file.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", file.content_type.c_str());
    if (!file.policy.empty()) {
        soup_message_headers_replace(headers, "Content-Security-Policy", file.policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void free_source(gpointer data) {
    delete static_cast<SchemeSource*>(data);
}

}  // namespace

void serve_page_scheme(WebKitWebContext* context, const PageContent& page) {
    webkit_web_context_register_uri_scheme(context, page_scheme, answer,
                                           new SchemeSource{page.files, page.configured_policy},
                                           free_source);
    // Secure, so the page's modules and policy work as they do over the bridge.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
}

}  // namespace quillmark::shell
