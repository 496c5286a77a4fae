#include "quillmark/app/setup.hpp"

#include "quillmark/app/app_state.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/rig.hpp"
#include "quillmark/rig_lock.hpp"
#include "quillmark/rig_store.hpp"
#include "quillmark/rig_test_state.hpp"

namespace quillmark::app {

base::Result<void> init_app(Host& host) {
    return init_app_with(host, [](LiveState live) { return start_output(std::move(live)); });
}

base::Result<void> init_app_with(Host& host, const OutputStarter& start) {
    std::optional<std::filesystem::path> rig_path;
    RigLock lock;
    std::optional<std::string> problem;
    Rig rig = default_rig();

    auto folder = host.paths().app_data_dir();
    if (folder) {
        rig_path = *folder / rig_file_name;
        lock = RigLock::take(*rig_path);
        auto loaded = load_rig(*rig_path);
        if (loaded) {
            rig = std::move(loaded.value());
        } else {
            problem = "Couldn't read the saved rig: " + loaded.message();
        }
        // The other program saves this folder; a save here would undo its changes.
        if (lock.state() == RigLock::State::taken_elsewhere) {
            rig_path.reset();
            problem = std::string(rig_in_use_text);
        }
    } else {
        problem = "Can't find a folder to save the rig in";
    }
    normalise_rig(rig);

    LiveState live(std::move(rig), RigTestState{});
    // The cache is left cold: the source starts off, so nothing reads it yet, and the first
    // command is answered without waiting for it. The first edit or tick that needs it builds it.
    auto output = start(std::move(live));
    if (!output) {
        return output.error();
    }
    host.states().emplace<App>(std::move(rig_path), std::move(lock), std::move(output.value()),
                               std::move(problem));
    return {};
}

}  // namespace quillmark::app
