/*
 * Runs update_check, update_install, InstallLock and remove_install_leftovers against an HTTPS
 * server on the loopback address. The suite shares one temporary folder, holding the certificates
 * and the tmp folder that TMPDIR points downloads into, and one server whose routes are rebuilt
 * with clear, offer and serve_installer. Each test gets its own folder with an old shell-script
 * program and a fresh signing key. settings() joins these together and names 0.1.1 as the running
 * version. CountingRestart records whether an install asked to restart.
 */
#include "quillmark/app/updater.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stop_token>
#include <thread>

#include "program_install.hpp"
#include "quillmark/testing/https_test_server.hpp"
#include "quillmark/testing/temp_dir.hpp"
#include "test_support.hpp"
#include "varnel/json/writer.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::HttpsTestServer;
using quillmark::testing::TempDir;
using testing::TestKey;
namespace json = varnel::json;

constexpr std::string_view kOldProgram = "#!/bin/sh\necho old\n";
// A program of this computer's kind that prints the offered version, 0.2.0.
const std::string kNewProgram = testing::version_program();

// Counts restart requests, so a test can tell a finished install (one request) from a refused one
// (none).
struct CountingRestart : RestartRequest {
    int requests = 0;
    void request_restart() override { ++requests; }
};

// The value-initialised address has port zero, so the system picks a free port. Reading the port
// back and then closing the socket leaves a port with nothing listening on it.
int unused_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

class UpdaterLoopback : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        suite_dir_ = new TempDir();
        // Downloads land here, so a leftover one is seen.
        std::filesystem::create_directory(suite_dir_->path() / "tmp");
        // TMPDIR stays overwritten for the whole process until TearDownTestSuite unsets it, which
        // lets expect_only_program see leftover downloads.
        setenv("TMPDIR", (suite_dir_->path() / "tmp").c_str(), 1);
        // The files written here include ca.crt, which settings() names as ca_file so the client
        // accepts the test server.
        ASSERT_TRUE(quillmark::testing::make_test_certificates(suite_dir_->path()));
        server_ = new HttpsTestServer(suite_dir_->path() / "server.crt",
                                      suite_dir_->path() / "server.key");
        ASSERT_TRUE(server_->running());
    }

    static void TearDownTestSuite() {
        // The server is deleted before the folder that holds its certificate and key.
        delete server_;
        delete suite_dir_;
        unsetenv("TMPDIR");
    }

    void SetUp() override {
        // Otherwise routes from an earlier test would still answer.
        server_->clear();
        program_ = dir_.path() / "quillmark";
        testing::write_file(program_, kOldProgram);
        // Setting the mode lets a good install be checked for keeping 0755.
        chmod(program_.c_str(), 0755);
    }

    UpdaterSettings settings() const {
        UpdaterSettings s;
        s.endpoint = server_->base() + "/latest.json";
        s.public_key = key_.public_key_setting();
        // Offers are compared with this version: 0.2.0 counts as newer, 0.1.1 does not.
        s.current_version = "0.1.1";
        s.program_path = program_;
        s.ca_file = (suite_dir_->path() / "ca.crt").string();
        return s;
    }

    static void offer(std::string_view version, std::optional<std::string> notes = std::nullopt,
                      std::string signature = "", std::string url = "") {
        // For example, offer("0.2.0", "New") gives {"version": "0.2.0", "notes": "New",
        // "platforms": {TARGET: {"url": BASE/dl/quillmark, "signature": ""}}}. An empty url means
        // the test server's installer route.
        std::string manifest = "{\"version\": " + json::quoted(version);
        if (notes) {
            manifest += ", \"notes\": " + json::quoted(*notes);
        }
        manifest += ", \"platforms\": {" + json::quoted(default_update_target()) + ": {\"url\": " +
                    json::quoted(url.empty() ? server_->base() + "/dl/quillmark" : url) +
                    ", \"signature\": " + json::quoted(signature) + "}}}";
        server_->put("/latest.json", {200, manifest, ""});
    }

    static void serve_installer(std::string_view bytes) {
        server_->put("/dl/quillmark", {200, std::string(bytes), ""});
    }

    // Nothing but the program file in its folder, and no download left behind.
    void expect_only_program(std::string_view content) const {
        EXPECT_EQ(testing::read_file(program_), content);
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            EXPECT_EQ(entry.path(), program_);
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
        for (const auto& entry : std::filesystem::directory_iterator(suite_dir_->path() / "tmp")) {
            // rfind at position 0 tests whether the name starts with the prefix, so any file in
            // tmp that begins with quillmark-update- fails here.
            EXPECT_NE(entry.path().filename().string().rfind("quillmark-update-", 0), 0u)
                << entry.path();
        }
    }

    // The installer, correctly signed, is refused with `text`: no restart, the program file
    // as it was and nothing left beside it.
    void expect_signed_installer_refused(const std::string& installer, std::string_view text,
                                         const char* name) {
        SCOPED_TRACE(name);
        server_->clear();
        // The installer is signed with the fixture's own key, so the signature check passes and
        // the refusal must come from a later check.
        offer("0.2.0", "New", key_.sign(installer));
        serve_installer(installer);
        CountingRestart restart;
        auto outcome = update_install(settings(), restart);
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.message(), text);
        EXPECT_EQ(restart.requests, 0);
        expect_only_program(kOldProgram);
    }

    static inline TempDir* suite_dir_ = nullptr;
    static inline HttpsTestServer* server_ = nullptr;
    TempDir dir_;
    std::filesystem::path program_;
    // Each test gets a new key, so a signature made in another test never matches.
    TestKey key_ = TestKey::generate();
};

TEST_F(UpdaterLoopback, OnlyAHigherVersionIsAnUpdate) {
    struct Case {
        const char* offered;
        std::optional<std::string> notes;
        std::optional<UpdateInfo> expected;
    };
    // A pre-release of the running version sorts below it, so 0.1.1-beta is no update, while
    // 0.2.0-rc.1 is above 0.1.1.
    const Case cases[] = {
        {"0.1.1", "same", std::nullopt},
        {"0.1.0", "lower", std::nullopt},
        {"0.0.9", std::nullopt, std::nullopt},
        {"0.1.1-beta", "pre-release of the running version", std::nullopt},
        {"0.2.0", "New chases", UpdateInfo{"0.2.0", "New chases"}},
        {"0.1.2", std::nullopt, UpdateInfo{"0.1.2", std::nullopt}},
        {"0.2.0-rc.1", "rc", UpdateInfo{"0.2.0-rc.1", "rc"}},
        {"0.1.1+build.7", std::nullopt, UpdateInfo{"0.1.1+build.7", std::nullopt}},
    };
    for (const Case& c : cases) {
        offer(c.offered, c.notes);
        auto answer = update_check(settings());
        ASSERT_TRUE(answer.ok()) << c.offered << ": " << answer.message();
        EXPECT_EQ(*answer, c.expected) << c.offered;
    }
    // The manifest request must ask for JSON.
    EXPECT_EQ(server_->accept_header("/latest.json"), "application/json");
}

TEST_F(UpdaterLoopback, CheckErrorsAreAnswered) {
    struct Case {
        const char* name;
        std::function<void(UpdaterSettings&)> setup;
        std::string error;  // the start of the answer
    };
    const Case cases[] = {
        {"unreachable endpoint",
         [](UpdaterSettings& s) {
             s.endpoint =
                 "https://127.0.0.1:" + std::to_string(unused_loopback_port()) + "/latest.json";
         },
         "Couldn't fetch the update manifest: "},
        {"plain http endpoint",
         [](UpdaterSettings& s) { s.endpoint = "http://127.0.0.1:1/latest.json"; },
         "The update endpoint must be an https:// address"},
        {"not an address", [](UpdaterSettings& s) { s.endpoint = "https://"; }, "No host part"},
        {"untrusted certificate", [](UpdaterSettings& s) { s.ca_file.clear(); },
         "Couldn't fetch the update manifest: SSL certificate problem"},
        {"host name not in the certificate",
         [](UpdaterSettings& s) {
             s.endpoint = server_->base().replace(8, 9, "localhost") + "/latest.json";
         },
         "Couldn't fetch the update manifest: SSL: no alternative certificate subject name"},
        {"redirect to http",
         [](UpdaterSettings& s) {
             // The redirect points at plain http, and the check must fail rather than fetch from
             // it.
             server_->put("/moved.json", {302, "", "http://127.0.0.1:1/latest.json"});
             s.endpoint = server_->base() + "/moved.json";
         },
         "Couldn't fetch the update manifest: "},
        {"missing manifest",
         [](UpdaterSettings& s) { s.endpoint = server_->base() + "/none/latest.json"; },
         "Manifest request failed with status: 404 Not Found"},
        {"manifest too large", [](UpdaterSettings& s) { s.limits.max_manifest_bytes = 10; },
         "Couldn't fetch the update manifest: The response is larger than the limit of 10 bytes"},
        {"no installer for this platform", [](UpdaterSettings& s) { s.target = "amiga-m68k"; },
         "The update 0.2.0 has no installer for amiga-m68k"},
        {"bad public key", [](UpdaterSettings& s) { s.public_key = "AAAA"; },
         "The update public key is not a minisign public key"},
        {"a version of 5,000 digits",
         [](UpdaterSettings&) { offer(std::string(5000, '9') + ".0.0", "notes"); },
         "The update manifest's version \"" + std::string(64, '9') +
             "\u2026\" is not a semantic version"},
    };
    // Each case starts from a 0.2.0 offer with notes. Its setup then changes the settings or the
    // server, so a case states only what differs.
    for (const Case& c : cases) {
        server_->clear();
        offer("0.2.0", "notes");
        UpdaterSettings s = settings();
        c.setup(s);
        auto answer = update_check(s);
        ASSERT_FALSE(answer.ok()) << c.name;
        // Only the start of the message is compared, because the rest comes from the transport
        // library.
        EXPECT_EQ(answer.message().substr(0, c.error.size()), c.error)
            << c.name << ": " << answer.message();
    }
}

// A server that takes the connection and never says a word: without the stop, the check
// would wait on it for good (no timeouts are set).
TEST_F(UpdaterLoopback, AStopEndsACheckThatWaits) {
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), size), 0);
    // The socket listens but never accepts, so the kernel completes the TCP connection while no
    // TLS reply ever arrives.
    ASSERT_EQ(listen(silent, 4), 0);
    getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size);

    UpdaterSettings s = settings();
    s.endpoint = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/latest.json";
    s.limits.manifest_timeout = std::chrono::seconds{0};
    // An hour to connect keeps that limit from ending the wait while the test runs.
    s.limits.connect_timeout = std::chrono::seconds{3600};
    std::stop_source stop;
    s.stop = stop.get_token();
    // update_check blocks its caller, so the stop comes from another thread 200 milliseconds
    // later.
    std::thread closing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    auto waited = update_check(s);
    closing.join();
    ASSERT_FALSE(waited.ok());
    EXPECT_EQ(waited.message(),
              "Couldn't fetch the update manifest: Stopped: Quillmark is closing");

    // Asked to stop before it starts, it does not start.
    auto late = update_check(s);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.message(), "Couldn't fetch the update manifest: Stopped: Quillmark is closing");
    close(silent);
}

TEST_F(UpdaterLoopback, GoodInstallReplacesTheProgramAndRestarts) {
    // Keys and signatures made by minisign itself, in both of its signature forms.
    for (const char* form : {"", " -l"}) {
        SCOPED_TRACE(form);
        TempDir keys;
        testing::write_file(keys.path() / "new", kNewProgram);
        // -W makes the secret key without a password and -f overwrites, so the command runs
        // without prompts.
        std::string sign = "cd '" + keys.path().string() +
                           "' && minisign -G -W -f -p k.pub -s k.sec >/dev/null && minisign -S" +
                           form + " -s k.sec -m new >/dev/null";
        ASSERT_EQ(std::system(sign.c_str()), 0);
        std::string pub = testing::read_file(keys.path() / "k.pub");

        // The previous pass replaced the program, so the old script is written back before each
        // pass.
        testing::write_file(program_, kOldProgram);
        offer("0.2.0", "New", testing::read_file(keys.path() / "new.minisig"));
        serve_installer(kNewProgram);
        UpdaterSettings s = settings();
        // The public key file exactly as minisign wrote it, in base64 as the setting expects.
        s.public_key = testing::base64(pub.data(), pub.size());
        CountingRestart restart;
        auto outcome = update_install(s, restart);
        ASSERT_TRUE(outcome.ok()) << outcome.message();
        EXPECT_EQ(*outcome, InstallOutcome::restarting);
        EXPECT_EQ(restart.requests, 1);
        expect_only_program(kNewProgram);
        struct stat info {};
        ASSERT_EQ(stat(program_.c_str(), &info), 0);
        // The replacement must keep the program's permission bits.
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        EXPECT_EQ(server_->accept_header("/dl/quillmark"), "application/octet-stream");
    }
}

TEST_F(UpdaterLoopback, InstallAnswersNullWhenTheManifestWentBack) {
    offer("0.2.0", "New", key_.sign(kNewProgram));
    serve_installer(kNewProgram);
    auto checked = update_check(settings());
    ASSERT_TRUE(checked.ok() && checked->has_value());

    // Between the check and the install, the manifest falls back to the running version. The
    // install must read the manifest again and answer no_update without touching anything.
    offer("0.1.1", std::nullopt, key_.sign(kNewProgram));
    CountingRestart restart;
    auto outcome = update_install(settings(), restart);
    ASSERT_TRUE(outcome.ok()) << outcome.message();
    EXPECT_EQ(*outcome, InstallOutcome::no_update);
    EXPECT_EQ(restart.requests, 0);
    expect_only_program(kOldProgram);
}

TEST_F(UpdaterLoopback, FailedInstallsReplaceNothing) {
    TestKey other = TestKey::generate();
    std::string retitled = key_.sign(kNewProgram);
    // The first "timestamp:1" is in the trusted comment line, because the base64 lines contain no
    // colon. Changing it leaves the global signature covering the old text.
    retitled.replace(retitled.find("timestamp:1"), 11, "timestamp:9");
    struct Case {
        const char* name;
        std::string signature;
        std::function<void(UpdaterSettings&)> setup;
        std::string error;     // the start of the answer
        std::string url = "";  // the installer's address, when not the test server's
    };
    const Case cases[] = {
        {"missing installer", key_.sign(kNewProgram),
         [](UpdaterSettings&) {
             server_->put("/dl/quillmark", {404, "gone", ""});
         },
         "Download request failed with status: 404 Not Found"},
        {"server error", key_.sign(kNewProgram),
         [](UpdaterSettings&) {
             server_->put("/dl/quillmark", {503, "", ""});
         },
         "Download request failed with status: 503 Service Unavailable"},
        {"signature of other bytes", key_.sign("#!/bin/sh\necho evil\n"), [](UpdaterSettings&) {},
         "The update's signature does not match the downloaded installer"},
        {"signed by another key", other.sign(kNewProgram), [](UpdaterSettings&) {},
         "The update is signed with key "},
        {"trusted comment changed", retitled, [](UpdaterSettings&) {},
         "The update's trusted comment does not match its signature"},
        {"no signature", "", [](UpdaterSettings&) {},
         "The update's signature is not a minisign signature"},
        {"installer too large", key_.sign(kNewProgram),
         [](UpdaterSettings& s) { s.limits.max_installer_bytes = 8; },
         "Couldn't download the update: The response is larger than the limit of 8 bytes"},
        {"installer over http", key_.sign(kNewProgram), [](UpdaterSettings&) {},
         "Couldn't download the update: ", "http://127.0.0.1:1/dl/quillmark"},
        {"program file not known", key_.sign(kNewProgram),
         [](UpdaterSettings& s) { s.program_path.clear(); },
         "Can't find the program file to replace"},
    };
    for (const Case& c : cases) {
        server_->clear();
        offer("0.2.0", "New", c.signature, c.url);
        serve_installer(kNewProgram);
        UpdaterSettings s = settings();
        c.setup(s);
        CountingRestart restart;
        auto outcome = update_install(s, restart);
        ASSERT_FALSE(outcome.ok()) << c.name;
        EXPECT_EQ(outcome.message().substr(0, c.error.size()), c.error)
            << c.name << ": " << outcome.message();
        EXPECT_EQ(restart.requests, 0) << c.name;
        expect_only_program(kOldProgram);
    }
}

TEST_F(UpdaterLoopback, OneInstallAtATime) {
    offer("0.2.0", "New", key_.sign(kNewProgram));
    serve_installer(kNewProgram);
    // Holding the lock on the program path acts as an install already running. The lock lasts
    // until `held` goes out of scope.
    auto held = InstallLock::acquire(program_);
    ASSERT_TRUE(held.ok()) << held.message();
    CountingRestart restart;
    auto outcome = update_install(settings(), restart);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.message(), "An update is already being installed");
    EXPECT_EQ(restart.requests, 0);
    EXPECT_EQ(testing::read_file(program_), kOldProgram);
}

// Signed bytes that this computer cannot run replace nothing.
TEST_F(UpdaterLoopback, AnInstallerThatIsNoProgramHereReplacesNothing) {
    const auto patched = [](std::size_t at, std::string bytes) {
        std::string program = kNewProgram;
        program.replace(at, bytes.size(), bytes);
        return program;
    };
    // In an ELF file, byte 4 is the class (2 for 64-bit), byte 5 the byte order, and bytes 16 and
    // 18 start the type and machine fields. Each patch changes one of these in a copy of the good
    // program.
    const std::string own_class(1, kNewProgram[4]);
    const std::string other_class(1, own_class == "\x02" ? '\x01' : '\x02');
    struct Case {
        const char* name;
        std::string installer;
    };
    const Case cases[] = {
        {"a signed text file", "Release notes, not a program\n"},
        {"a shell script", "#!/bin/sh\necho new\n"},
        {"empty", ""},
        {"a cut header", kNewProgram.substr(0, 10)},
        {"a bare ELF header of 20 bytes", kNewProgram.substr(0, 20)},
        {"a bare ELF header of 40 bytes", kNewProgram.substr(0, 40)},
        {"a bare ELF header of 64 bytes", kNewProgram.substr(0, 64)},
        {"the program cut short", kNewProgram.substr(0, testing::loaded_end(kNewProgram) - 1)},
        {"a shared library", testing::read_file(testing::loaded_library("libsodium"))},
        {"another machine", patched(18, std::string("\xff\x7f", 2))},
        {"another class", patched(4, other_class)},
        {"another byte order", patched(5, std::string(1, kNewProgram[5] == 1 ? '\x02' : '\x01'))},
        {"an object file", patched(16, std::string("\x01\x00", 2))},
    };
    for (const Case& c : cases) {
        expect_signed_installer_refused(c.installer,
                                        "The update is not a program for this computer", c.name);
    }
    // The signature is still checked first.
    server_->clear();
    // A wrong signature on a non-program gets the signature message, which shows that check comes
    // before the program checks.
    offer("0.2.0", "New", key_.sign("other bytes"));
    serve_installer("Release notes, not a program\n");
    CountingRestart restart;
    auto outcome = update_install(settings(), restart);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.message(), "The update's signature does not match the downloaded installer");
}

// Signed bytes of a program that does not start, or starts as another version, replace
// nothing; the next good install goes ahead.
TEST_F(UpdaterLoopback, AnInstallerThatDoesNotStartReplacesNothing) {
    struct Case {
        const char* name;
        std::string installer;
    };
    const Case cases[] = {
        {"a program that exits 1 at once", testing::read_file("/bin/false")},
        {"a program that prints nothing", testing::read_file("/bin/true")},
        {"a program that prints another version", testing::version_program("0.3.0")},
        {"a program that prints a lower version", testing::version_program("0.1.1")},
    };
    for (const Case& c : cases) {
        expect_signed_installer_refused(
            c.installer, "The update didn't start, so nothing was installed", c.name);
    }
    // A good install after the refusals shows they left no lock or file in its way.
    server_->clear();
    offer("0.2.0", "New", key_.sign(kNewProgram));
    serve_installer(kNewProgram);
    CountingRestart restart;
    auto outcome = update_install(settings(), restart);
    ASSERT_TRUE(outcome.ok()) << outcome.message();
    EXPECT_EQ(restart.requests, 1);
    expect_only_program(kNewProgram);
}

// A download that trickles on past its deadline ends, and the next install may start.
TEST_F(UpdaterLoopback, ADownloadPastItsDeadlineEndsAndTheNextInstallStarts) {
    offer("0.2.0", "New", key_.sign(kNewProgram));
    serve_installer(kNewProgram);
    // The server sends the installer slowly, so the one-second deadline cuts the download off.
    server_->trickle("/dl/quillmark", 16);
    UpdaterSettings s = settings();
    s.limits.download_deadline = std::chrono::seconds{1};
    CountingRestart restart;
    auto outcome = update_install(s, restart);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.message(), "Couldn't download the update: it took longer than 1 second");
    EXPECT_EQ(restart.requests, 0);
    expect_only_program(kOldProgram);

    server_->clear();
    offer("0.2.0", "New", key_.sign(kNewProgram));
    serve_installer(kNewProgram);
    // The same counter is reused, so one request in total means only this install restarted.
    auto next = update_install(s, restart);
    ASSERT_TRUE(next.ok()) << next.message();
    EXPECT_EQ(restart.requests, 1);
    expect_only_program(kNewProgram);
}

// Only files of the updater's own names, plain, this user's and not held by an install.
TEST_F(UpdaterLoopback, StartUpRemovesWhatAnInterruptedInstallLeft) {
    const std::filesystem::path tmp = suite_dir_->path() / "tmp";
    const std::filesystem::path victim = dir_.path() / "victim";
    testing::write_file(victim, "precious");
    const auto make = [](const std::filesystem::path& path) { testing::write_file(path, "x"); };
    // Names that must go: the download prefix in tmp, or the dotted staging prefix beside the
    // program, each followed by exactly six letters or digits.
    const std::filesystem::path removed[] = {tmp / "quillmark-update-AbC123",
                                             dir_.path() / ".quillmark.update-XyZ789"};
    // Each kept name breaks one rule: five or seven characters after the prefix, a dot among them,
    // a file held by flock, another prefix, a staged name without its leading dot, or another
    // staged prefix.
    const std::filesystem::path kept[] = {
        tmp / "quillmark-update-AbC12",
        tmp / "quillmark-update-AbC1234",
        tmp / "quillmark-update-Ab.123",
        tmp / "quillmark-update-HeLd12",
        tmp / "other-update-AbC123",
        dir_.path() / ".quillmark.update-XyZ7890",
        dir_.path() / "quillmark.update-XyZ789",
        dir_.path() / ".other.update-XyZ789",
    };
    for (const auto& path : removed) {
        make(path);
    }
    for (const auto& path : kept) {
        make(path);
    }
    // A link and a folder with removable names must both stay, and victim, the link's target, must
    // keep its text.
    std::filesystem::create_symlink(victim, tmp / "quillmark-update-LnK123");
    std::filesystem::create_directory(tmp / "quillmark-update-DiR123");
    // A download that a running install holds.
    const int held = ::open((tmp / "quillmark-update-HeLd12").c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive flock acts as an install still writing its download, which cleanup must leave
    // alone.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // While another install holds the program, its staged copy stays.
    {
        auto lock = InstallLock::acquire(program_);
        ASSERT_TRUE(lock.ok());
        // While the install lock is held, the download in tmp is removed but the staged copy
        // beside the program stays.
        remove_install_leftovers(program_);
        EXPECT_FALSE(std::filesystem::exists(removed[0]));
        EXPECT_TRUE(std::filesystem::exists(removed[1]));
    }
    remove_install_leftovers(program_);
    ::close(held);
    for (const auto& path : removed) {
        // symlink_status also catches a link left in place, whether or not it still points
        // anywhere.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;
    }
    for (const auto& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "quillmark-update-LnK123"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "quillmark-update-DiR123"));
    EXPECT_EQ(testing::read_file(victim), "precious");
    EXPECT_EQ(testing::read_file(program_), kOldProgram);
    // The kept files, link and folder are removed at the end because the suite's tmp folder
    // outlives this test.
    for (const auto& path : kept) {
        std::filesystem::remove(path);
    }
    std::filesystem::remove(tmp / "quillmark-update-LnK123");
    std::filesystem::remove(tmp / "quillmark-update-DiR123");
    std::filesystem::remove(victim);
}

}  // namespace
}  // namespace quillmark::app
