/*
 * Lists the files of a folder tree whose names end in chosen extensions. find_files sets up the
 * start folder, extensions_of lowers the patterns once, and walk reads each folder through
 * read_folder, filters files by extension and keyword, then recurses into unlinked subfolders.
 * Results are appended to the caller's vector, so earlier entries stay and count toward the
 * returned size.
 */
#include "danmaku/find_files.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "web/http_text.h"
#include "web/text_helpers.h"

namespace pelmora {

namespace {

namespace fs = std::filesystem;

struct Folder {
  std::string name;
  bool linked = false;
};

struct FolderEntries {
  std::vector<std::string> files;
  std::vector<Folder> folders;
};

FolderEntries read_folder(const std::string& folder) {
  FolderEntries entries;
  std::error_code error;
  // An unreadable folder sets `error`, which ends the loop at once, so it yields no entries
  // instead of failing.
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    std::error_code kind_error;
    // is_directory follows links, so a link to a folder counts as a folder. Anything else, a
    // failed check included, is listed as a file, and only folders are skipped for a leading ".".
    if (!it->is_directory(kind_error)) {
      entries.files.push_back(std::move(name));
    } else if (!name.starts_with(".")) {
      const bool linked = it->is_symlink(kind_error);
      entries.folders.push_back({std::move(name), linked});
    }
  }
  // The file system's own order differs between systems; name order does not.
  std::sort(entries.files.begin(), entries.files.end());
  std::sort(entries.folders.begin(), entries.folders.end(),
            [](const Folder& a, const Folder& b) { return a.name < b.name; });
  return entries;
}

std::vector<std::string> extensions_of(std::string_view patterns) {
  std::vector<std::string> extensions;
  if (patterns.empty() || patterns == "*.*" || patterns == ".*" || patterns == "*")
    return extensions;
  for (std::string_view piece : split_text(patterns, "|")) {
    // For example "ass|XML" gives ".ass" and ".xml".
    std::string extension = ascii_lower(piece);
    if (!extension.starts_with("."))
      extension.insert(0, ".");
    extensions.push_back(std::move(extension));
  }
  return extensions;
}

bool name_matches(std::string_view name, const std::vector<std::string>& extensions) {
  if (extensions.empty())
    return true;
  const std::string lower = ascii_lower(name);
  // A plain suffix test: ".ass" matches "a.b.ass" but not a file named just "ass".
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const std::string& extension) { return lower.ends_with(extension); });
}

std::string stem_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // Cuts at the last dot: "a.b.ass" gives "a.b", a name without a dot stays whole, and ".hidden"
  // gives an empty stem.
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string entry_for(const std::string& folder, const std::string& name, int name_form) {
  if (name_form == 1)
    return name;
  if (name_form == 2)
    return stem_of(name);
  return folder + name;
}

void walk(const std::string& folder, const std::vector<std::string>& extensions,
          const FindFilesOptions& options, std::vector<std::string>& found) {
  const FolderEntries entries = read_folder(folder);
  for (const std::string& name : entries.files) {
    if (!name_matches(name, extensions))
      continue;
    // The keyword is searched in the stem only, so an extension never satisfies it.
    if (!options.keyword.empty() && find_text(stem_of(name), options.keyword, 1, true) < 0)
      continue;
    found.push_back(entry_for(folder, name, options.name_form));
  }
  for (const Folder& sub : entries.folders) {
    if (options.include_folders)
      found.push_back(folder + sub.name);
    // Walking into links could loop forever (a link to a parent folder).
    if (options.recursive && !sub.linked)
      walk(folder + sub.name + "/", extensions, options, found);
  }
}

}  // namespace

int find_files(const std::string& folder, std::vector<std::string>& found,
               const FindFilesOptions& options) {
  std::string start = folder.empty() ? options.run_directory : folder;
  // The trailing slash lets walk build paths by plain concatenation: "/media" becomes "/media/".
  if (!start.empty() && !start.ends_with("/"))
    start += "/";
  if (!start.empty())
    walk(start, extensions_of(options.patterns), options, found);
  return static_cast<int>(found.size());
}

}  // namespace pelmora
