#include "quillmark/shell/task_runtime.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "quillmark/testing/https_test_server.hpp"
#include "quillmark/testing/temp_dir.hpp"

namespace quillmark::shell {
namespace {

struct ProcessStatus {
    long threads = 0;
    long vm_size_kib = 0;
    long vm_rss_kib = 0;
};

ProcessStatus read_status() {
    ProcessStatus status;
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "Threads:") {
            in >> status.threads;
        } else if (key == "VmSize:") {
            in >> status.vm_size_kib;
        } else if (key == "VmRSS:") {
            in >> status.vm_rss_kib;
        }
        in.ignore(1 << 10, '\n');
    }
    return status;
}

// A finished task's thread is gone once the kernel has reaped it, a moment after the task.
long settled_thread_count(long expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    long threads = read_status().threads;
    while (threads != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        threads = read_status().threads;
    }
    return threads;
}

// Fetches the update manifest the way an update check does, with curl over HTTPS; true when it
// came back whole.
bool fetch_manifest(const std::string& url, const std::string& ca_file, const std::string& body) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return false;
    }
    std::string got;
    const auto append = +[](char* data, std::size_t size, std::size_t count, void* into) {
        static_cast<std::string*>(into)->append(data, size * count);
        return size * count;
    };
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
    long status = 0;
    const bool fetched = curl_easy_perform(curl) == CURLE_OK &&
                         curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK;
    curl_easy_cleanup(curl);
    return fetched && status == 200 && got == body;
}

TEST(ThreadTasks, UpdateChecksLeaveNoThreadOrMemoryBehind) {
    quillmark::testing::TempDir dir;
    ASSERT_TRUE(quillmark::testing::make_test_certificates(dir.path()));
    quillmark::testing::HttpsTestServer server(dir.path() / "server.crt",
                                               dir.path() / "server.key");
    ASSERT_TRUE(server.running());
    const std::string manifest = R"({"version": "0.1.1", "platforms": {}})";
    server.put("/latest.json", {200, manifest, ""});
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    const std::string url = server.base() + "/latest.json";
    const std::string ca_file = (dir.path() / "ca.crt").string();

    // Once a check has been served, the server's threads are all there.
    ASSERT_TRUE(fetch_manifest(url, ca_file, manifest));
    const long idle_threads = read_status().threads;
    ThreadTasks tasks;
    std::atomic<int> failures = 0;
    // A few at a time; each batch is let go of before the next, so the allocator hands the
    // next one the arenas the last one freed.
    constexpr int at_once = 8;
    auto run_checks = [&](int count) {
        for (int i = 0; i < count; i += at_once) {
            for (int j = 0; j < at_once; ++j) {
                tasks.spawn([&] {
                    if (!fetch_manifest(url, ca_file, manifest)) {
                        ++failures;
                    }
                });
            }
            tasks.wait_idle();
            if (settled_thread_count(idle_threads) != idle_threads) {
                return false;
            }
        }
        return true;
    };
    // The first checks fill what the allocator and the thread library keep for reuse.
    ASSERT_TRUE(run_checks(40)) << "a task's thread outlived its task";
    const ProcessStatus before = read_status();
    ASSERT_TRUE(run_checks(1000)) << "a task's thread outlived its task";
    const ProcessStatus after = read_status();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(after.threads, before.threads);
#if !defined(__SANITIZE_ADDRESS__)
    // A thread left behind keeps 8 MiB of stack mapped: a thousand would be gigabytes. (The
    // address sanitizer keeps freed memory in quarantine, so only the thread count holds there.)
    EXPECT_LT(after.vm_size_kib - before.vm_size_kib, 64 * 1024);
    EXPECT_LT(after.vm_rss_kib - before.vm_rss_kib, 16 * 1024);
#endif
}

#if !defined(__SANITIZE_ADDRESS__)
// With no room left for a thread the task is dropped unrun, its command answered, and the
// program goes on.
TEST(ThreadTasksDeathTest, ATaskWithNoThreadToRunOnIsAnsweredAndTheProgramGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ThreadTasks tasks;
            std::string answer;
            bool ran = false;
            // Room for small allocations, none for a thread's stack.
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = static_cast<rlim_t>(read_status().vm_size_kib + 2048) * 1024;
            if (setrlimit(RLIMIT_AS, &limit) != 0) {
                std::_Exit(2);
            }
            tasks.spawn([&ran, responder = app::Responder(
                                   [&](app::Answer a) { answer = a.body; })]() mutable {
                ran = true;
                responder.answer_json("null");
            });
            tasks.wait_idle();
            std::_Exit(!ran && answer == app::unanswered_text ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace quillmark::shell
