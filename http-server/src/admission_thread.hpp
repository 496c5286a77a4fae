#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "http/loopback_http_server.hpp"
#include "quillmark/base/descriptor.hpp"

namespace http {

// Judges the server's batches of new connections on a thread of its own, one batch at a time,
// so that a look-up however slow never holds the server's loop. The loop learns that a verdict
// is there when `wake_fd` turns readable.
class AdmissionThread {
  public:
    explicit AdmissionThread(LoopbackHttpServer::Admit admit);
    // Starts the judging thread, with the server's own: throws std::system_error, as a thread
    // that cannot be made does.
    void start();
    AdmissionThread(const AdmissionThread&) = delete;
    AdmissionThread& operator=(const AdmissionThread&) = delete;
    // Asks a look-up under way to give up, and waits for it.
    ~AdmissionThread();

    bool valid() const { return wake_.valid(); }
    int wake_fd() const { return wake_.get(); }

    // Hands over a batch; only while none is being judged.
    void judge(std::vector<TcpPeer> peers);
    // The verdict on the batch handed over, once it has been given: as the look-up gave it, one
    // per peer in order, perhaps fewer.
    std::optional<std::vector<bool>> verdict();
    // From any thread: a look-up under way gives up, refusing what it has not judged.
    void request_stop() { thread_.request_stop(); }

  private:
    void run(const std::stop_token& stop);

    LoopbackHttpServer::Admit admit_;
    quillmark::base::Descriptor wake_;  // an eventfd
    std::mutex mutex_;                  // guards the two below
    std::optional<std::vector<TcpPeer>> batch_;
    std::optional<std::vector<bool>> verdict_;
    std::condition_variable_any handed_;
    std::jthread thread_;
};

}  // namespace http
