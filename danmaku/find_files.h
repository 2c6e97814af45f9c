// The general file walk: names of the files of a folder (and, if asked, of
// its subfolders) that end in one of a set of extensions. Reads the file
// system only; any thread may call it. Unreadable folders give no entries.
#pragma once

#include <string>
#include <vector>

namespace pelmora {

struct FindFilesOptions {
  // Extensions split at "|", such as ".ass|.xml" ("ass" counts as ".ass"),
  // compared without regard to case. Empty, "*", "*.*" or ".*": every file.
  std::string patterns;
  // 0 (and anything but 1 and 2): folder + name; 1: the name alone;
  // 2: the name up to its last ".".
  int name_form = 0;
  bool include_folders = false;  // list subfolders (folder + name) after the files
  bool recursive = false;        // walk subfolders with the same options
  // Kept only when the name without folder and extension contains it
  // (letter case ignored); empty keeps every match.
  std::string keyword;
  // Walked when the folder is empty.
  std::string run_directory;
};

// Appends the entries to `found` and returns its size. A folder's own files
// come before its subfolders, each in name order; folders whose names begin
// with "." are skipped, and linked folders are listed but not walked into.
int find_files(const std::string& folder, std::vector<std::string>& found,
               const FindFilesOptions& options = {});

}  // namespace pelmora
