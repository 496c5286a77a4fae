/*
 * Checks that Result holds either a value or the message given to make_error, and that a default
 * Result<void> counts as success.
 */
#include "varnel/model/result.hpp"

#include <gtest/gtest.h>

namespace varnel::model {
namespace {

TEST(Result, CarriesValueOrErrorText) {
    Result<int> good = 7;
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);

    Result<int> bad = make_error("Universe must be 1–63999");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.message(), "Universe must be 1–63999");

    Result<void> done;
    EXPECT_TRUE(done.ok());
    Result<void> failed = make_error("no");
    EXPECT_EQ(failed.message(), "no");
}

}  // namespace
}  // namespace varnel::model
