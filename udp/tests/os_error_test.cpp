/*
 * Checks that os_error gives the system's text for an error code followed by its number.
 */
#include "udp/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace udp {
namespace {

TEST(OsError, IsTheSystemMessageAndTheCode) {
    EXPECT_EQ(os_error(EACCES).message, "Permission denied (os error 13)");
    EXPECT_EQ(os_error(EADDRINUSE).message, "Address already in use (os error 98)");
}

}  // namespace
}  // namespace udp
