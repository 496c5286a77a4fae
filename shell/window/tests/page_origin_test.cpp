#include "quillmark/shell/page_origin.hpp"

#include <gtest/gtest.h>

namespace quillmark::shell {
namespace {

TEST(PageOrigin, OfTheAddress) {
    EXPECT_EQ(origin_of("http://127.0.0.1:8123/index.html#token=ab"), "http://127.0.0.1:8123");
    EXPECT_EQ(origin_of("http://127.0.0.1:8123#x"), "http://127.0.0.1:8123");
    EXPECT_EQ(origin_of("no scheme"), "");
}

TEST(PageOrigin, OnlyOurOwnPagesAreSameOrigin) {
    const std::string origin = "http://127.0.0.1:8123";
    const struct {
        const char* uri;
        bool same;
    } cases[] = {
        {"http://127.0.0.1:8123/index.html", true},
        {"http://127.0.0.1:8123/index.html#token=ab", true},
        {"http://127.0.0.1:8123", true},
        {"http://127.0.0.1:8123?x", true},
        {"http://127.0.0.1:81234/", false},
        {"http://127.0.0.1:8123@example.invalid/", false},
        {"http://127.0.0.1:8123.example.invalid/", false},
        {"https://127.0.0.1:8123/", false},
        {"http://localhost:8123/", false},
        {"http://127.0.0.1:812/", false},
        {"about:blank", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_same_origin(c.uri, origin), c.same) << c.uri;
    }
    EXPECT_FALSE(is_same_origin("http://127.0.0.1:8123/", ""));
}

TEST(PageOrigin, OnlyThePageSchemesOwnHostIsOurs) {
    const struct {
        const char* uri;
        bool same;
    } cases[] = {
        {"quillmark://app/index.html", true},
        {"quillmark://app/assets/index.js?x#y", true},
        {"quillmark://app", true},
        {"quillmark://apps/index.html", false},
        {"quillmark://app.example.invalid/", false},
        {"quillmark://app@example.invalid/", false},
        {"quillmark://other/index.html", false},
        {"http://app/index.html", false},
        {"quillmarkx://app/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_same_origin(c.uri, "quillmark://app"), c.same) << c.uri;
    }
}

}  // namespace
}  // namespace quillmark::shell
