#pragma once

#include <functional>
#include <optional>
#include <string>

#include "quillmark/app/app_state.hpp"
#include "quillmark/app/host.hpp"
#include "quillmark/base/result.hpp"
#include "quillmark/edit_live_rig.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig.hpp"

namespace quillmark::app {

// The error text a command body answers, or none on success.
using BodyError = std::optional<std::string>;

// A test command's body: runs under the state mutex, reads the rig and changes the test state
// alone; the error text it returns is the answer.
using CommandBody = std::function<BodyError(const Rig& rig, RigTestState& test)>;

enum class SavesRig { no, yes };

// Runs a test command's body under the state lock (change_test_state: a body that turns on a
// frame over a cold frame cache waits for the cache to be built with no lock held, and runs
// again with it), then answers the view. It saves nothing: what saves changes the rig.
void run_command(App& app, Responder& responder, const CommandBody& body);

// Edits the rig on a copy and commits it with its frame cache (edit_live_rig), so no lock is
// held while the cache is built; on success saves the committed rig when asked, then answers
// the view.
void run_rig_edit(App& app, Responder& responder, SavesRig saves, const RigEdit& edit);

// Saves the rig when there is a rig path and records the outcome as the problem text; the save's
// failure, if any. Refused once the saves were stopped (a second exit signal). `lands_all`: this
// save holds every edit the way out took.
base::Result<void> persist_rig(App& app, const Rig& rig, bool lands_all = false);

// After a rig edit that saves: during a way out its client waits for the one save at the end;
// otherwise the rig is saved now and the view answered.
void save_and_answer(App& app, Responder& responder, const Rig& rig);

// Answers the current view.
void answer_view(App& app, Responder& responder);

// At the end of a way out, once no command runs: saves the live rig once if the file lacks any
// of it, then answers every edit that waited for that save with the view after it. The save's
// failure is the text the run ends with.
base::Result<void> land_held_edits(App& app);

}  // namespace quillmark::app
