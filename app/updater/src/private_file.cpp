#include "private_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "quillmark/base/durable_file.hpp"

namespace quillmark::app {

base::Result<PrivateFile> PrivateFile::create(const std::filesystem::path& dir,
                                              std::string_view prefix) {
    std::string pattern = (dir / (std::string(prefix) + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp opens with O_CREAT | O_EXCL and mode 0600.
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return base::make_error("Can't create a file in " + dir.string() + ": " +
                                os_error_text(errno));
    }
    // Best effort: only a clean-up that took the lock in this instant could refuse it, and a
    // file it removes then is still written and read through `fd`.
    (void)flock(fd, LOCK_EX | LOCK_NB);
    return PrivateFile(fd, std::filesystem::path(name.data()));
}

PrivateFile::PrivateFile(PrivateFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::move(other.path_)), kept_(other.kept_) {
    other.kept_ = true;
}

PrivateFile::~PrivateFile() {
    fd_.close();
    if (!kept_) {
        unlink(path_.c_str());
    }
}

base::Result<void> PrivateFile::write_all(std::span<const char> bytes) const {
    if (auto written = base::write_all(fd_.get(), bytes); !written) {
        return base::make_error("Can't write " + path_.string() + ": " + written.message());
    }
    return {};
}

std::string staged_prefix(const std::filesystem::path& program) {
    return "." + program.filename().string() + ".update-";
}

std::filesystem::path temporary_folder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? std::filesystem::path(dir)
                                            : std::filesystem::path("/tmp");
}

}  // namespace quillmark::app
