#include "web/path_checks.h"

#include <filesystem>
#include <system_error>

namespace pelmora {

namespace fs = std::filesystem;

bool directory_exists(const std::string& path) {
  if (path.empty())
    return false;
  std::error_code error;
  return fs::is_directory(fs::status(path, error));
}

bool file_exists(const std::string& path) {
  if (path.empty())
    return false;
  std::error_code error;
  const fs::file_status target = fs::status(path, error);
  if (fs::exists(target))
    return !fs::is_directory(target);
  // A dangling link is still an entry; writing through it would create its target.
  return fs::is_symlink(fs::symlink_status(path, error));
}

}  // namespace pelmora
