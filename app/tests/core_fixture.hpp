#pragma once

// The core run in-process over the fake host: commands sent as JSON text with their one answer
// caught.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "quillmark/app/app_state.hpp"
#include "quillmark/app/dispatcher.hpp"
#include "quillmark/app/host.hpp"
#include "quillmark/app/setup.hpp"
#include "quillmark/live_state.hpp"
#include "quillmark/shared_output.hpp"
#include "quillmark/testing/fake_host.hpp"
#include "quillmark/testing/temp_dir.hpp"

namespace quillmark::app {
inline void PrintTo(const Answer& answer, std::ostream* os) {
    static const char* const kinds[] = {"json", "bytes", "error", "dropped"};
    *os << kinds[static_cast<int>(answer.kind)] << ": " << answer.body;
}
}  // namespace quillmark::app

namespace quillmark::app::testing {

// Ids 00000000-0000-4000-8000-00000000000N, counting up from 1.
inline IdSource counting_ids() {
    auto next = std::make_shared<std::uint8_t>(0);
    return [next]() -> base::Result<varnel::model::Id> {
        std::array<std::uint8_t, 16> bytes{};
        bytes[15] = ++*next;
        return make_v4_id(bytes);
    };
}

// The output's shared records without an output thread: nothing is rendered or sent.
inline base::Result<OutputHandle> quiet_output(LiveState live) {
    return OutputHandle(std::make_shared<SharedOutput>(std::move(live)), std::thread());
}

// The whole file, as bytes.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A running core over a fake host, set up in `folder` (none: no data folder).
struct Core {
    explicit Core(std::optional<std::filesystem::path> folder, IdSource ids = counting_ids()) {
        host.path_service.folder = std::move(folder);
        settings.ids = std::move(ids);
        auto setup = init_app_with(host, quiet_output);
        (void)setup;
    }

    // Sends one command; the answer it got, or none when the command was not handled.
    std::optional<Answer> send(const std::string& name, const std::string& args = "{}",
                               bool bytes = false) {
        std::optional<Answer> answer;
        Request request{name, Args{args, bytes}, Responder([&](Answer a) { answer = a; })};
        const bool handled = dispatch_command(host, request, settings);
        if (!handled) {
            return std::nullopt;
        }
        request.responder = Responder();
        return answer;
    }

    // The answer's body, failing the test when it is not a view.
    std::string view(const std::string& name, const std::string& args = "{}") {
        auto answer = send(name, args);
        if (!answer || answer->kind != Answer::Kind::json) {
            ADD_FAILURE() << name << " " << args
                          << " did not answer a view: " << (answer ? answer->body : "unhandled");
            return {};
        }
        return answer->body;
    }

    App& app() { return *host.registry.state<App>(); }
    void edit(const std::function<void(LiveState&)>& change) {
        auto live = app().output.shared()->state.lock();
        change(*live);
    }
    std::optional<std::string> problem() { return *app().problem.lock(); }
    LiveState live() { return *app().output.shared()->state.lock(); }

    quillmark::testing::FakeHost host;
    CoreSettings settings;
};

}  // namespace quillmark::app::testing
