/*
 * Checks both forms of Result: holding and reading a value or an error, moving a move-only value
 * out, carrying an error type other than Error, and equality that looks first at which side is
 * held and then at its contents.
 */
#include "quillmark/base/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace quillmark::base {
namespace {

TEST(Result, CarriesValueOrErrorText) {
    // Converting from int selects the value constructor.
    Result<int> good = 7;
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);

    // The message contains a multi-byte dash and comes back byte for byte.
    Result<int> bad = make_error("Universe must be 1–63999");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.message(), "Universe must be 1–63999");
    EXPECT_EQ(bad.error(), Error{"Universe must be 1–63999"});

    Result<void> done;
    EXPECT_TRUE(done.ok());
    Result<void> failed = make_error("no");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.message(), "no");
}

TEST(Result, MovesOutMoveOnlyValues) {
    Result<std::unique_ptr<int>> held = std::make_unique<int>(3);
    // Only an rvalue Result yields T&&, hence the std::move.
    std::unique_ptr<int> taken = std::move(held).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 3);
}

struct Tagged {
    int code = 0;
    bool operator==(const Tagged&) const = default;
};

TEST(Result, CarriesAnotherErrorType) {
    using Failure = std::variant<Tagged, std::string>;
    // The Failure is built explicitly so that the E constructor takes it.
    Result<int, Failure> failed = Failure(Tagged{4});
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<Tagged>(failed.error()).code, 4);
    Result<void, Failure> nothing = Failure(std::string("x"));
    EXPECT_EQ(std::get<std::string>(nothing.error()), "x");
}

TEST(Result, ComparesSideAndContent) {
    struct Case {
        Result<void, Tagged> a;
        Result<void, Tagged> b;
        bool equal;
    };
    const Case cases[] = {
        {{}, {}, true},
        {{}, Tagged{1}, false},
        {Tagged{1}, Tagged{1}, true},
        {Tagged{1}, Tagged{2}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
    }
    EXPECT_EQ(Result<int>(1), Result<int>(1));
    // A value of 1 and an error reading "1" differ because the sides differ.
    EXPECT_NE(Result<int>(1), Result<int>(make_error("1")));
}

}  // namespace
}  // namespace quillmark::base
