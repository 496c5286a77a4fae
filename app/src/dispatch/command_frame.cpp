/*
 * Runs test commands and rig edits against the shared live state, then answers each request with
 * the view. When a rig edit saves, the rig is either written at once or, once the way out has
 * begun, its responder is parked in app.saves. land_held_edits later makes the single closing save
 * and answers every parked client with one view. persist_rig takes a turn from app.saves, so a
 * save refused after stop() reports failure. It also records the outcome as the problem text
 * unless that text is marked.
 */
#include "dispatch/command_frame.hpp"

#include "quillmark/app/view.hpp"
#include "quillmark/change_test_state.hpp"
#include "quillmark/rig.hpp"
#include "quillmark/rig_store.hpp"

namespace quillmark::app {

void run_command(App& app, Responder& responder, const CommandBody& body) {
    // A returned text is the body's failure and becomes the error answer; no view is sent in that
    // case.
    if (auto failure = change_test_state(app.output.shared()->state, body)) {
        responder.answer_error(std::move(*failure));
        return;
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
        save_and_answer(app, responder, committed.value());
        return;
    }
    answer_view(app, responder);
}

void save_and_answer(App& app, Responder& responder, const Rig& rig) {
    // The change is recorded before hold is tried, so it is counted whether this client is held or
    // answered now.
    app.saves.changed();
    if (app.saves.hold(responder)) {
        return;  // answered after the one save of the way out
    }
    // A failure shows in the view, as the problem text.
    static_cast<void>(persist_rig(app, rig));
    answer_view(app, responder);
}

base::Result<void> persist_rig(App& app, const Rig& rig, bool lands_all) {
    if (!app.rig_path) {
        return {};
    }
    // The turn lives only in this block, so it has ended before the problem text is locked below.
    base::Result<void> saved;
    {
        auto turn = app.saves.start();
        if (!turn.allowed()) {
            return base::make_error("the program was ended before the save");
        }
        saved = save_rig(rig, *app.rig_path);
        if (saved) {
            turn.saved();
            if (lands_all) {
                turn.landed();
            }
        }
    }
    auto problem = app.problem.lock();
    // A marked problem text is left as it stands; otherwise a success clears it and a failure
    // replaces it with the save's message.
    if (!problem.marked()) {
        if (saved) {
            problem->reset();
        } else {
            *problem = "Couldn't save the rig: " + saved.message();
        }
    }
    return saved;
}

base::Result<void> land_held_edits(App& app) {
    std::vector<Responder> held = app.saves.take_held();
    base::Result<void> saved;
    // With no rig path nothing is written; with a path but nothing unsaved, the turn only records
    // that every edit has already landed.
    if (app.rig_path && app.saves.unsaved()) {
        const Rig rig = app.output.shared()->state.lock()->rig;
        saved = persist_rig(app, rig, true);
    } else if (auto turn = app.saves.start(); turn.allowed()) {
        turn.landed();  // the file holds them all already
    }
    if (!held.empty()) {
        // One view for them all: each client's answer is the rig after the save.
        auto text = write_view(build_view(app));
        // If write_view failed, every held client gets the same error text instead of the view.
        for (Responder& responder : held) {
            if (text) {
                responder.answer_json(text.value());
            } else {
                responder.answer_error(text.message());
            }
        }
    }
    if (!saved) {
        return base::make_error("Couldn't save the rig: " + saved.message() +
                                "; the last changes are not saved");
    }
    return {};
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
