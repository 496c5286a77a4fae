/*
 * Builds a small fixed page set for shell tests: two embedded files, one script policy hash and
 * one page entry, then turns it into an application context.
 */
#pragma once

#include <cstdint>

#include "quillmark/app/config/app_context.hpp"
#include "quillmark/app/config/embedded_files.hpp"

namespace quillmark::shell::testing {

// A two-file page small enough to write out here.
inline constexpr std::string_view test_page_html =
    R"(<!doctype html><script type="module" src="/a.js"></script>)";
// The quoted form, single quotes included, is the one kept in the policy hash table below.
inline constexpr std::string_view test_script_hash =
    "'sha256-tgPZRusrOWyk7PZcIj2v9lnb5vHP6sI1t8YdO6aWTK4='";

// Every array is static, so whatever the returned value refers to stays alive after the call
// returns.
inline app::config::EmbeddedFiles test_page() {
    static constexpr std::uint8_t script[] = {0x8b, 0x07, 0x80, 0x63, 0x6f, 0x6e, 0x73,
                                              0x6f, 0x6c, 0x65, 0x2e, 0x6c, 0x6f, 0x67,
                                              0x28, 0x31, 0x29, 0x3b, 0x0a, 0x03};
    static constexpr std::uint8_t html[] = {0x1b, 0x39, 0x00, 0x10, 0xa4, 0x45, 0x78, 0x7a, 0xc2,
                                            0xc0, 0x06, 0x1c, 0xb0, 0xe7, 0x59, 0x48, 0xe3, 0xb0,
                                            0x01, 0x27, 0x92, 0x64, 0xf3, 0xc0, 0xc3, 0x0b, 0xfa,
                                            0x10, 0x52, 0x44, 0x32, 0xe0, 0x5c, 0x03};
    static constexpr app::config::EmbeddedFile files[] = {{"/a.js", script}, {"/index.html", html}};
    static constexpr app::config::PolicyHash hashes[] = {
        {app::config::PolicyHashKind::script, test_script_hash}};
    static constexpr app::config::PagePolicyHashes pages[] = {{"/index.html", {}}};
    return {files, hashes, pages};
}

inline app::config::AppContext test_context() {
    // Takes the value without checking the result, so each caller counts on make_app_context
    // accepting this page.
    auto context = app::config::make_app_context(test_page());
    return std::move(context.value());
}

}  // namespace quillmark::shell::testing
