#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "minisign.hpp"
#include "quillmark/base/descriptor.hpp"
#include "quillmark/base/result.hpp"

namespace quillmark::app {

// Holds an exclusive lock on the program file while one install runs.
class InstallLock {
  public:
    static base::Result<InstallLock> acquire(const std::filesystem::path& program);
    InstallLock(InstallLock&&) noexcept = default;
    InstallLock& operator=(InstallLock&&) = delete;

  private:
    explicit InstallLock(int fd) : fd_(fd) {}
    base::Descriptor fd_;  // closing it releases the lock
};

// Copies the downloaded file beside the program while checking its signature over exactly
// the bytes copied; only when it verifies, is a program this computer runs and, started once,
// prints `version` within `start_limit` does the copy replace the program (fsync, mode 0755,
// rename over it). Otherwise the program file is untouched and the copy removed.
base::Result<void> install_verified(int download_fd, const MinisignPublicKey& key,
                                    const MinisignSignature& signature,
                                    const std::filesystem::path& program, std::string_view version,
                                    std::chrono::milliseconds start_limit);

}  // namespace quillmark::app
