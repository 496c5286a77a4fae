/*
 * Checks that os_error_text matches the platform's own strerror and error_code messages with the
 * code appended, for zero, negative, unknown and ordinary codes, and that last_os_error reads
 * errno.
 */
#include "quillmark/base/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace quillmark::base {
namespace {

TEST(OsError, SystemMessageThenCode) {
    struct Case {
        int code;
        const char* text;
    };
    // The numbers here are Linux values, so EADDRINUSE prints as 98.
    const Case cases[] = {
        {ENOENT, "No such file or directory (os error 2)"},
        {EACCES, "Permission denied (os error 13)"},
        {EADDRINUSE, "Address already in use (os error 98)"},
        {EAGAIN, "Resource temporarily unavailable (os error 11)"},
        {0, "Success (os error 0)"},
        {4242, "Unknown error 4242 (os error 4242)"},
        {-1, "Unknown error -1 (os error -1)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os_error_text(c.code), c.text);
        EXPECT_EQ(os_error(c.code).message, c.text);
    }
}

// The texts the program showed before came from strerror and from error_code::message.
TEST(OsError, SameTextAsTheStandardMessages) {
    // The range covers the known Linux codes, plus codes below zero and above the highest, so both
    // known and unknown texts are compared.
    for (int code = -2; code < 140; ++code) {
        const std::string suffix = " (os error " + std::to_string(code) + ")";
        EXPECT_EQ(os_error_text(code), std::string(std::strerror(code)) + suffix);
        EXPECT_EQ(os_error_text(code),
                  std::error_code(code, std::generic_category()).message() + suffix);
    }
}

TEST(OsError, LastOsErrorReadsErrno) {
    // errno is set immediately before the call so that nothing in between can change it.
    errno = ENOTDIR;
    EXPECT_EQ(last_os_error().message, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace quillmark::base
