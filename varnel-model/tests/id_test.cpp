/*
 * Checks that format_id writes an Id's sixteen bytes as lowercase hex in 8-4-4-4-12 groups, a
 * default-built Id included.
 */
#include "varnel/model/id.hpp"

#include <gtest/gtest.h>

namespace varnel::model {
namespace {

TEST(Id, FormatsLowerCaseHyphenated) {
    Id id{{0x67, 0xe5, 0x50, 0x44, 0x10, 0xb1, 0x42, 0x6f, 0x92, 0x47, 0xbb, 0x68, 0x0e, 0x5f, 0xe0,
           0xc8}};
    EXPECT_EQ(format_id(id), "67e55044-10b1-426f-9247-bb680e5fe0c8");
    EXPECT_EQ(format_id(Id{}), "00000000-0000-0000-0000-000000000000");
}

}  // namespace
}  // namespace varnel::model
