#pragma once

#include <functional>
#include <optional>
#include <string>

#include "quillmark/live_state.hpp"
#include "quillmark/marked_mutex.hpp"

namespace quillmark {

// A change of the test state: it reads the rig and changes the test state alone, so it can be
// made twice over (see below). The text it returns is its failure.
using TestChange = std::function<std::optional<std::string>(const Rig& rig, RigTestState& test)>;

// Makes the change under the state mutex. When it would have the output render through a
// frame cache that does not fit the rig (a rig edit with nothing on leaves it cold), the cache
// is first built from a copy of the project with no lock held, the state staying as it was
// meanwhile; then the change is made again with the cache put in, in one hold of the mutex, so
// the output renders its first frame without building. Should the rig have changed during the
// build, the cache is built again for the new rig (after three such builds, once under the
// lock), so the change never lands without its cache. Gives the change's failure, if any.
// `after_build`, for tests: runs after each build made with no lock held.
std::optional<std::string> change_test_state(MarkedMutex<LiveState>& state,
                                             const TestChange& change,
                                             const std::function<void()>& after_build = {});

}  // namespace quillmark
