#pragma once

#include <span>

#include "varnel/model/footprint.hpp"
#include "varnel/model/id.hpp"
#include "varnel/model/project.hpp"

namespace varnel::model {

// Patches the fixtures with `ids`, in that order, one after another from `start`; a fixture
// that does not fit in what is left of a universe begins at channel 1 of the next. Ids that
// name no fixture are skipped. All or nothing: on an error no patch changes.
PatchResult<void> patch_consecutive(Project& project, std::span<const Id> ids, const Patch& start);

// Deletes the fixtures with `ids` and every group member and target item that names them.
void remove_fixtures(Project& project, std::span<const Id> ids);

}  // namespace varnel::model
