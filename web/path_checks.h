// Existence tests on the file system; paths that cannot be examined give
// false. Any thread.
#pragma once

#include <string>

namespace pelmora {

bool directory_exists(const std::string& path);
// True for an existing entry that is not a directory.
bool file_exists(const std::string& path);

}  // namespace pelmora
