#include "private_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace quillmark::app {

using varnel::model::make_error;
using varnel::model::Result;

std::string os_error_text(int error_code) {
    // error_code::message is safe to call from several threads, unlike strerror.
    return std::error_code(error_code, std::generic_category()).message() + " (os error " +
           std::to_string(error_code) + ")";
}

Result<PrivateFile> PrivateFile::create(const std::filesystem::path& dir, std::string_view prefix) {
    std::string pattern = (dir / (std::string(prefix) + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp opens with O_CREAT | O_EXCL and mode 0600.
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return make_error("Can't create a file in " + dir.string() + ": " + os_error_text(errno));
    }
    return PrivateFile(fd, std::filesystem::path(name.data()));
}

PrivateFile::PrivateFile(PrivateFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), kept_(other.kept_) {
    other.fd_ = -1;
    other.kept_ = true;
}

PrivateFile::~PrivateFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!kept_) {
        unlink(path_.c_str());
    }
}

Result<void> PrivateFile::write_all(std::span<const char> bytes) const {
    while (!bytes.empty()) {
        ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return make_error("Can't write " + path_.string() + ": " + os_error_text(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::filesystem::path temporary_folder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? std::filesystem::path(dir)
                                            : std::filesystem::path("/tmp");
}

}  // namespace quillmark::app
