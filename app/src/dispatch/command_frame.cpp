#include "dispatch/command_frame.hpp"

#include "quillmark/app/view.hpp"
#include "quillmark/change_test_state.hpp"
#include "quillmark/rig.hpp"
#include "quillmark/rig_store.hpp"

namespace quillmark::app {

void run_command(App& app, Responder& responder, SavesRig saves, const CommandBody& body) {
    std::optional<Rig> snapshot;
    auto failure = change_test_state(app.output.shared()->state, [&](LiveState& live) {
        snapshot.reset();  // of the run that stands
        if (auto error = body(live)) {
            return error;
        }
        if (saves == SavesRig::yes) {
            snapshot = live.rig;
        }
        return BodyError();
    });
    if (failure) {
        responder.answer_error(std::move(*failure));
        return;
    }
    if (snapshot) {
        persist_rig(app, *snapshot);
    }
    answer_view(app, responder);
}

void run_rig_edit(App& app, Responder& responder, SavesRig saves, const RigEdit& edit) {
    auto committed = edit_live_rig(app.output.shared()->state, edit);
    if (!committed) {
        responder.answer_error(committed.message());
        return;
    }
    if (saves == SavesRig::yes) {
        persist_rig(app, committed.value());
    }
    answer_view(app, responder);
}

void persist_rig(App& app, const Rig& rig) {
    if (!app.rig_path) {
        return;
    }
    auto saved = save_rig(rig, *app.rig_path);
    auto problem = app.problem.lock();
    if (problem.marked()) {
        return;
    }
    if (saved) {
        problem->reset();
    } else {
        *problem = "Couldn't save the rig: " + saved.message();
    }
}

void answer_view(App& app, Responder& responder) {
    auto text = write_view(build_view(app));
    if (text) {
        responder.answer_json(std::move(text.value()));
    } else {
        responder.answer_error(text.message());
    }
}

}  // namespace quillmark::app
