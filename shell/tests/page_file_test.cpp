// The page's files as the window's own scheme serves them: the same bodies, content types and
// security policy as the bridge, and a plain not-found for anything else.
#include "quillmark/shell/page_file.hpp"

#include <gtest/gtest.h>

#include "test_page.hpp"

namespace quillmark::shell {
namespace {

// Lookup is exact: a missing leading slash, another letter case, an added suffix, the bare root or
// an empty path all give 404 with an empty policy.
TEST(PageFile, EachPathGivesItsFileTypeAndPolicyOrNotFound) {
    // The policy as configured, which is handed to page_file_for.
    const std::string configured = "default-src 'self'; style-src 'self' 'unsafe-inline'";
    // What a served file carries: the configured policy with a script-src naming the test script's
    // hash and a connect-src of 'self' appended.
    const std::string policy = configured + "; script-src 'self' " +
                               std::string(testing::test_script_hash) + "; connect-src 'self'";
    const struct {
        const char* path;
        int status;
        std::string body;
        const char* type;
        std::string policy;
    } cases[] = {
        {"/index.html", 200, std::string(testing::test_page_html), "text/html; charset=utf-8",
         policy},
        {"/a.js", 200, "console.log(1);\n", "text/javascript; charset=utf-8", policy},
        {"/", 404, "Not Found", "text/plain; charset=utf-8", ""},
        {"index.html", 404, "Not Found", "text/plain; charset=utf-8", ""},
        {"/INDEX.HTML", 404, "Not Found", "text/plain; charset=utf-8", ""},
        {"/index.html.bak", 404, "Not Found", "text/plain; charset=utf-8", ""},
        {"", 404, "Not Found", "text/plain; charset=utf-8", ""},
    };
    const auto files = testing::test_page();
    for (const auto& c : cases) {
        // Each path is looked up on its own, against the same page and configured policy.
        const auto file = page_file_for(files, configured, c.path);
        EXPECT_EQ(file.status, c.status) << c.path;
        EXPECT_EQ(file.body, c.body) << c.path;
        EXPECT_EQ(file.content_type, c.type) << c.path;
        EXPECT_EQ(file.policy, c.policy) << c.path;
    }
}

}  // namespace
}  // namespace quillmark::shell
