/*
 * Builds an updater from settings and uses it to find, fetch and install a newer signed program.
 * build_updater checks that the endpoint is https and parses the public key and the running
 * version, then opens curl and packs all of it into one State that both methods only read. check
 * fetches the JSON manifest, answers empty when the offered version is not newer, and picks the
 * download for this target. download_and_install refuses a signature by another key first, then
 * takes an install lock, streams the installer into a private temporary file and hands that to
 * install_verified. update_check and update_install each build a fresh updater, and install runs
 * check again before downloading.
 */
#include "quillmark/app/updater.hpp"

#include <curl/curl.h>

#include "http_client.hpp"
#include "manifest_json.hpp"
#include "minisign.hpp"
#include "private_file.hpp"
#include "program_install.hpp"
#include "quillmark/app/config/semver.hpp"
#include "quillmark/base/cut_text.hpp"

namespace quillmark::app {

using config::compare_semver;
using config::parse_semver;
using config::SemVer;

// Gives the platform key that check looks up in the manifest, chosen by the architecture this code
// is compiled for. For example, an x86-64 build gives "linux-x86_64", and an architecture not
// listed here gives "linux-unknown".
std::string default_update_target() {
#if defined(__x86_64__)
    const char* arch = "x86_64";
#elif defined(__aarch64__)
    const char* arch = "aarch64";
#elif defined(__i386__)
    const char* arch = "i686";
#elif defined(__arm__)
    const char* arch = "armv7";
#else
    const char* arch = "unknown";
#endif
    return std::string("linux-") + arch;
}

// Fixed once build_updater succeeds and only read afterwards. limits supplies every size and time
// bound for both requests, and stop goes into each HttpRequest.
struct Updater::State {
    CurlLibrary curl;
    std::string endpoint;
    MinisignPublicKey key;
    SemVer current;
    std::string user_agent;
    std::string target;
    std::filesystem::path program_path;
    std::string ca_file;
    UpdaterLimits limits;
    std::stop_token stop;
};

Updater::Updater(std::unique_ptr<State> state) : state_(std::move(state)) {}
Updater::Updater(Updater&&) noexcept = default;
Updater& Updater::operator=(Updater&&) noexcept = default;
Updater::~Updater() = default;

namespace {

// The address is parsed with curl's own URL parser, so the scheme checked here is the one curl
// will read. A parse failure returns curl's error text, and any scheme other than https is
// refused. scheme and url are released on every path after url is allocated, including when
// curl_url_get fails and scheme is still null.
base::Result<void> check_endpoint(const std::string& endpoint) {
    CURLU* url = curl_url();
    if (url == nullptr) {
        return base::make_error("Can't start the HTTPS client");
    }
    base::Result<void> outcome;
    CURLUcode code = curl_url_set(url, CURLUPART_URL, endpoint.c_str(), 0);
    char* scheme = nullptr;
    if (code != CURLUE_OK) {
        outcome = base::make_error(curl_url_strerror(code));
    } else if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
               std::string_view(scheme) != "https") {
        outcome = base::make_error("The update endpoint must be an https:// address");
    }
    curl_free(scheme);
    curl_url_cleanup(url);
    return outcome;
}

}  // namespace

// Each check returns its own error, in this order, and curl is opened only after the endpoint, key
// and version are all accepted.
base::Result<Updater> build_updater(const UpdaterSettings& settings) {
    if (base::Result<void> endpoint = check_endpoint(settings.endpoint); !endpoint) {
        return endpoint.error();
    }
    base::Result<MinisignPublicKey> key = parse_minisign_public_key(settings.public_key);
    if (!key) {
        return key.error();
    }
    base::Result<SemVer> current = parse_semver(settings.current_version);
    if (!current) {
        return base::make_error("The running version " + current.message());
    }
    base::Result<CurlLibrary> curl = CurlLibrary::open();
    if (!curl) {
        return curl.error();
    }
    // The values are listed in State's field order, because State is aggregate-initialized. The
    // user agent is "Quillmark/" followed by the version text as given, for example
    // "Quillmark/0.1.0".
    auto state = std::unique_ptr<Updater::State>(new Updater::State{
        std::move(curl).value(), settings.endpoint, *key, std::move(current).value(),
        "Quillmark/" + settings.current_version, settings.target, settings.program_path,
        settings.ca_file, settings.limits, settings.stop});
    return Updater(std::move(state));
}

// The whole manifest body is gathered in memory, up to max_manifest_bytes. This request passes 0
// in the place where the download request passes stall_timeout.
base::Result<std::optional<Update>> Updater::check() const {
    const State& s = *state_;
    std::string body;
    HttpRequest request{s.endpoint,
                        "application/json",
                        s.user_agent,
                        s.ca_file,
                        s.limits.max_manifest_bytes,
                        s.limits.connect_timeout,
                        s.limits.manifest_timeout,
                        std::chrono::seconds{0},
                        s.stop};
    base::Result<HttpStatus> status = http_get(request, [&](std::span<const char> bytes) {
        body.append(bytes.data(), bytes.size());
        return base::Result<void>();
    });
    if (!status) {
        return base::make_error("Couldn't fetch the update manifest: " + status.message());
    }
    if (!status->success()) {
        return base::make_error("Manifest request failed with status: " + status->text());
    }
    base::Result<Manifest> manifest = read_manifest(body);
    if (!manifest) {
        return manifest.error();
    }
    base::Result<SemVer> offered = parse_semver(manifest->version);
    if (!offered) {
        return base::make_error("The update manifest's version " + offered.message());
    }
    // An offered version equal to or older than the running one means no update, not an error. For
    // example, 0.2.0 offered while 0.2.0 runs compares as 0 and returns an empty optional. A
    // missing platform entry is therefore an error only when a newer version exists.
    if (compare_semver(*offered, s.current) <= 0) {
        return std::optional<Update>();
    }
    auto download = manifest->platforms.find(s.target);
    if (download == manifest->platforms.end()) {
        return base::make_error("The update " + base::cut_text(manifest->version) +
                                " has no installer for " + s.target);
    }
    return std::optional<Update>(Update{UpdateInfo{manifest->version, manifest->notes},
                                        download->second.url, download->second.signature});
}

base::Result<void> Updater::download_and_install(const Update& update) const {
    const State& s = *state_;
    base::Result<MinisignSignature> signature = parse_minisign_signature(update.signature);
    if (!signature) {
        return signature.error();
    }
    // A signature by another key is refused before anything is downloaded.
    if (base::Result<MinisignVerifier> key_match = MinisignVerifier::start(s.key, *signature);
        !key_match) {
        return key_match.error();
    }
    // This and the lock are checked before the temporary file is made, so a refusal here leaves
    // nothing behind.
    if (s.program_path.empty()) {
        return base::make_error("Can't find the program file to replace");
    }
    // The lock lives in this local until the function returns, so it covers both the download and
    // the install.
    base::Result<InstallLock> lock = InstallLock::acquire(s.program_path);
    if (!lock) {
        return lock.error();
    }
    base::Result<PrivateFile> download = PrivateFile::create(temporary_folder(), download_prefix);
    if (!download) {
        return download.error();
    }
    HttpRequest request{update.url,
                        "application/octet-stream",
                        s.user_agent,
                        s.ca_file,
                        s.limits.max_installer_bytes,
                        s.limits.connect_timeout,
                        s.limits.download_deadline,
                        s.limits.stall_timeout,
                        s.stop};
    // Each chunk goes straight into the private file, and write_all's result is returned to
    // http_get.
    base::Result<HttpStatus> status =
        http_get(request, [&](std::span<const char> bytes) { return download->write_all(bytes); });
    if (!status) {
        return base::make_error("Couldn't download the update: " + status.message());
    }
    if (!status->success()) {
        return base::make_error("Download request failed with status: " + status->text());
    }
    // The key, the parsed signature, the offered version and the start-check timeout go on with
    // the file's descriptor. Nothing in this function reads the downloaded bytes itself.
    return install_verified(download->fd(), s.key, *signature, s.program_path, update.info.version,
                            s.limits.start_check_timeout);
}

// Only the UpdateInfo is passed back, without the URL or signature; an empty optional means no
// newer version was offered.
base::Result<std::optional<UpdateInfo>> update_check(const UpdaterSettings& settings) {
    base::Result<Updater> updater = build_updater(settings);
    if (!updater) {
        return updater.error();
    }
    base::Result<std::optional<Update>> update = updater->check();
    if (!update) {
        return update.error();
    }
    if (!update->has_value()) {
        return std::optional<UpdateInfo>();
    }
    return std::optional<UpdateInfo>((*update)->info);
}

base::Result<InstallOutcome> update_install(const UpdaterSettings& settings,
                                            RestartRequest& restart) {
    base::Result<Updater> updater = build_updater(settings);
    if (!updater) {
        return updater.error();
    }
    // Checked afresh: an earlier check's answer may be out of date.
    base::Result<std::optional<Update>> update = updater->check();
    if (!update) {
        return update.error();
    }
    if (!update->has_value()) {
        return InstallOutcome::no_update;
    }
    if (base::Result<void> installed = updater->download_and_install(**update); !installed) {
        return installed.error();
    }
    // A restart is requested only after the install succeeded; every failure above returns before
    // this point.
    restart.request_restart();
    return InstallOutcome::restarting;
}

}  // namespace quillmark::app
