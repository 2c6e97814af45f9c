// Writing whole files so that a reader never sees a half-written one: the
// bytes go to a fresh temporary file in the same folder, are flushed to disk,
// and the temporary file is renamed over the target. An interrupted write
// leaves at most a stray temporary file, never a truncated target.
// Any thread may call it; two writers of one path both succeed, the last
// rename wins.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

// Creates or replaces `path` with `bytes`. False (and nothing changed at
// `path`) when the folder is missing or not writable or the disk is full.
bool write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace pelmora
