#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "quillmark/base/result.hpp"

namespace quillmark::app {

// The command-line flag on which the program only prints its version and exits, before any
// setup: an install runs the staged copy with it before it replaces anything.
inline constexpr std::string_view print_version_flag = "--print-version";

// The manifest's key for the downloads of this build's platform, e.g. "linux-x86_64".
std::string default_update_target();

struct UpdaterLimits {
    std::size_t max_manifest_bytes = 1 << 20;
    std::uint64_t max_installer_bytes = std::uint64_t{512} << 20;
    std::chrono::seconds connect_timeout{20};
    std::chrono::seconds manifest_timeout{60};
    // A download is given up once it has moved no byte for this long,
    std::chrono::seconds stall_timeout{60};
    // and once it has taken this long in all: the largest installer allowed above arrives
    // in time at about 7 Mbit/s, and an install that trickles on does not block the next.
    std::chrono::seconds download_deadline{std::chrono::minutes{10}};
    // The verified copy, run with print_version_flag, must have printed its version by then.
    std::chrono::milliseconds start_check_timeout{std::chrono::seconds{5}};
};

struct UpdaterSettings {
    std::string endpoint;         // HTTPS address of the release manifest "latest.json"
    std::string public_key;       // base64 text of a minisign public-key file
    std::string current_version;  // the running version, e.g. "0.1.1"
    std::string target = default_update_target();
    // The program file an install replaces, resolved when the program started (once an
    // install has replaced it, /proc/self/exe names the old, deleted file). Empty: unknown,
    // and an install fails.
    std::filesystem::path program_path;
    // Certificate authorities to trust in place of the system's; for tests only.
    std::string ca_file;
    UpdaterLimits limits;
    // Once requested, a check or download under way gives up: the program is closing.
    std::stop_token stop;
};

// What update_check answers when a newer version is offered.
struct UpdateInfo {
    std::string version;
    std::optional<std::string> notes;
    bool operator==(const UpdateInfo&) const = default;
};

// One offered update: what the page is told plus what installing it needs.
struct Update {
    UpdateInfo info;
    std::string url;        // the installer for this platform
    std::string signature;  // the text of its .minisig file
};

// The shell's side of an install: end the event loop (running the exit step) and start the
// new program.
class RestartRequest {
  public:
    virtual ~RestartRequest() = default;
    virtual void request_restart() = 0;
};

class Updater {
  public:
    Updater(Updater&&) noexcept;
    Updater& operator=(Updater&&) noexcept;
    ~Updater();

    // Fetches the manifest; an update only when its version is greater than the running one.
    base::Result<std::optional<Update>> check() const;

    // Downloads the installer, verifies its signature and replaces the program file with the
    // verified bytes. One install at a time per program file.
    base::Result<void> download_and_install(const Update& update) const;

  private:
    struct State;
    explicit Updater(std::unique_ptr<State> state);
    friend base::Result<Updater> build_updater(const UpdaterSettings& settings);
    std::unique_ptr<State> state_;
};

base::Result<Updater> build_updater(const UpdaterSettings& settings);

// What the update_check and update_install commands do, run as tasks by the shell.
base::Result<std::optional<UpdateInfo>> update_check(const UpdaterSettings& settings);

enum class InstallOutcome {
    no_update,  // answer JSON null
    restarting  // installed and the restart requested: send no answer
};
base::Result<InstallOutcome> update_install(const UpdaterSettings& settings,
                                            RestartRequest& restart);

// Removes what an install that was cut short (the program killed, the power gone) left
// behind: the program's own staged copy beside `program_path` and partial downloads in the
// temporary folder. Only files of the names the updater gives them, made by this user, that
// no running install holds; anything else is left alone. Best effort: nothing is reported.
void remove_install_leftovers(const std::filesystem::path& program_path);

// The JSON answer of update_check: null, or {"version":…,"notes":…}.
std::string write_update_answer(const std::optional<UpdateInfo>& info);

}  // namespace quillmark::app
