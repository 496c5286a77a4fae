#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "quillmark/base/descriptor.hpp"
#include "quillmark/base/os_error.hpp"
#include "quillmark/base/result.hpp"

namespace quillmark::app {

using base::os_error_text;

// A new file only this user can read (created with O_EXCL, mode 0600), locked (flock) while it
// is open so that a start-up clean-up leaves it alone. It is removed when the object goes
// unless keep() was called after it was renamed into place.
class PrivateFile {
  public:
    static base::Result<PrivateFile> create(const std::filesystem::path& dir,
                                            std::string_view prefix);
    PrivateFile(PrivateFile&& other) noexcept;
    PrivateFile& operator=(PrivateFile&&) = delete;
    ~PrivateFile();

    int fd() const { return fd_.get(); }
    const std::filesystem::path& path() const { return path_; }
    base::Result<void> write_all(std::span<const char> bytes) const;
    // Closes the descriptor (the lock goes with it) and keeps the removal when the object goes;
    // close's result, as Descriptor::close gives it.
    int close() { return fd_.close(); }
    void keep() { kept_ = true; }

  private:
    PrivateFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    base::Descriptor fd_;
    std::filesystem::path path_;
    bool kept_ = false;
};

// The names the updater gives its files, each followed by six random letters and digits: the
// download in the temporary folder, and the verified copy staged beside the program.
inline constexpr std::string_view download_prefix = "quillmark-update-";
std::string staged_prefix(const std::filesystem::path& program);

// The folder for private temporary files: $TMPDIR, else /tmp.
std::filesystem::path temporary_folder();

}  // namespace quillmark::app
