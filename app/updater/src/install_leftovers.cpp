#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "private_file.hpp"
#include "program_install.hpp"
#include "quillmark/app/updater.hpp"
#include "quillmark/base/descriptor.hpp"

namespace quillmark::app {
namespace {

// A name mkostemp made from `prefix`: six letters and digits after it.
bool is_made_name(std::string_view name, std::string_view prefix) {
    constexpr std::size_t suffix = 6;
    if (name.size() != prefix.size() + suffix || !name.starts_with(prefix)) {
        return false;
    }
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        });
}

// Removes `name` when it is a plain file of this user that no open install holds locked, and
// still the same file when it is removed.
void remove_if_abandoned(int folder, const std::string& name) {
    const base::Descriptor fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_uid != ::geteuid()) {
        return;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return;  // an install under way
    }
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        return;
    }
    ::unlinkat(folder, name.c_str(), 0);
}

void remove_made_files(const std::filesystem::path& folder, std::string_view prefix) {
    const base::Descriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return;
    }
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
         !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (is_made_name(name, prefix)) {
            names.push_back(std::move(name));
        }
    }
    for (const std::string& name : names) {
        remove_if_abandoned(fd.get(), name);
    }
}

}  // namespace

void remove_install_leftovers(const std::filesystem::path& program_path) {
    remove_made_files(temporary_folder(), download_prefix);
    if (program_path.empty()) {
        return;
    }
    // Staged copies are made only under the install lock: while another program holds it,
    // its copy is in use.
    base::Result<InstallLock> lock = InstallLock::acquire(program_path);
    if (lock) {
        remove_made_files(program_path.parent_path(), staged_prefix(program_path));
    }
}

}  // namespace quillmark::app
