/*
 * Tests the move-only `Responder` and `Task`. `Recorder` collects every answer a responder's sink
 * receives, so each test can count what reached the shell: one answer per responder, and a dropped
 * answer when none was given.
 */
#include "quillmark/app/host.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillmark::app {
namespace {

// The sink captures `this`, so every responder it makes must be gone before the recorder is.
struct Recorder {
    std::vector<Answer> answers;
    Responder responder() {
        return Responder([this](Answer a) { answers.push_back(std::move(a)); });
    }
};

TEST(Responder, FirstAnswerWinsAndLaterOnesAreRefused) {
    Recorder rec;
    {
        auto r = rec.responder();
        EXPECT_FALSE(r.answered());
        EXPECT_TRUE(r.answer_json("1"));
        EXPECT_FALSE(r.answer_error("late"));
        EXPECT_FALSE(r.answer_bytes("late"));
        EXPECT_TRUE(r.answered());
    }
    ASSERT_EQ(rec.answers.size(), 1u);
    EXPECT_EQ(rec.answers[0], (Answer{Answer::Kind::json, "1"}));
}

// Destroying an unanswered responder still delivers exactly one answer, of kind dropped, carrying
// `unanswered_text`.
TEST(Responder, DroppedWithoutAnswerSaysItWasLetGo) {
    Recorder rec;
    { auto r = rec.responder(); }
    ASSERT_EQ(rec.answers.size(), 1u);
    EXPECT_EQ(rec.answers[0], (Answer{Answer::Kind::dropped, std::string(unanswered_text)}));
}

// Moving leaves `a` without a sink, so its answer is refused. Assigning into `c` drops `c`'s own
// request first, which sends `second` its dropped answer, and the bytes then reach `first`.
TEST(Responder, MovingHandsOverTheOneAnswer) {
    Recorder first, second;
    {
        auto a = first.responder();
        Responder b(std::move(a));
        EXPECT_FALSE(a.answer_json("from the moved-from"));
        auto c = second.responder();
        c = std::move(b);  // the unanswered `c` answers its own request on the way out
        EXPECT_TRUE(c.answer_bytes("raw"));
    }
    ASSERT_EQ(first.answers.size(), 1u);
    EXPECT_EQ(first.answers[0], (Answer{Answer::Kind::bytes, "raw"}));
    ASSERT_EQ(second.answers.size(), 1u);
    EXPECT_EQ(second.answers[0].kind, Answer::Kind::dropped);
}

// The body is moved out before it runs, so the second call does nothing and `runs` stays 7. A
// moved-from task tests false.
TEST(Task, RunsAMoveOnlyBodyOnce) {
    int runs = 0;
    auto owned = std::make_unique<int>(7);
    Task task([&runs, owned = std::move(owned)] { runs += *owned; });
    Task moved = std::move(task);
    EXPECT_FALSE(task);
    moved();
    moved();
    EXPECT_EQ(runs, 7);
}

}  // namespace
}  // namespace quillmark::app
