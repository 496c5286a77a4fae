// The build settings of the update test program, linked in place of the program's own. The
// release endpoint, its signature key and the certificate authority to trust come from the
// environment the test starts it in. The version sits in a fixed slot of the file, so the
// test makes the "new" program by rewriting the slot in a copy of this one.
#include <chrono>
#include <cstdlib>
#include <string>

#include "quillmark/app/config/app_settings.hpp"

namespace quillmark::app::config {
namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

// volatile: read from the file as it stands, never folded into the code.
extern const volatile char update_test_version_slot[48];
const volatile char update_test_version_slot[48] = "quillmark-version-slot:0.1.1";

std::string program_version() {
    constexpr std::string_view prefix = "quillmark-version-slot:";
    std::string version;
    for (std::size_t i = prefix.size();
         i < sizeof update_test_version_slot && update_test_version_slot[i] != '\0'; ++i) {
        version.push_back(update_test_version_slot[i]);
    }
    return version;
}

std::string_view update_endpoint() {
    return environment("QM_TEST_UPDATE_ENDPOINT");
}

std::string_view update_public_key() {
    return environment("QM_TEST_UPDATE_PUBKEY");
}

std::string_view update_ca_file() {
    return environment("QM_TEST_UPDATE_CA_FILE");
}

// The test waits for a download to run out of time: seconds, not minutes.
std::chrono::seconds update_download_deadline() {
    return std::chrono::seconds{
        std::atoi(std::string(environment("QM_TEST_UPDATE_DEADLINE_S")).c_str())};
}

}  // namespace quillmark::app::config
