/*
 * Finds, opens and checks the FFmpeg media module, then forwards probe, container choice and join
 * calls through its function table. module_paths picks the candidate files, find_media_module
 * tries them in order through try_load and keeps the first that opens with the expected entry and
 * version, and media_module caches that outcome for the whole run. load_media_module takes one
 * given path instead. Each forwarder turns a missing table into a failure result carrying the
 * loader's reasons.
 */
#include "download/media_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace pelmora {

namespace {

namespace fs = std::filesystem;

constexpr char kLoadFailed[] = "cannot load the media module: ";

// Empty when `path` held a module of this version, put in `table`; else why not.
std::string try_load(const std::string& path, const MediaModuleTable*& table) {
  // dlopen looks a bare name up in the library path and a relative one in
  // the current folder: both are steered from outside.
  if (!fs::path(path).is_absolute())
    return path + ": not an absolute path";
  // RTLD_NOW: a module missing a library or symbol fails here, not in the
  // middle of a join. RTLD_LOCAL: FFmpeg's symbols stay out of the program's.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // dlerror gives the loader's text for this failed dlopen; when it has none, the path alone is
  // named.
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : path + ": cannot be opened";
  }
  std::string problem;
  const auto entry = reinterpret_cast<MediaModuleEntry>(::dlsym(handle, kMediaModuleEntry));
  const MediaModuleTable* found = entry != nullptr ? entry() : nullptr;
  if (found == nullptr) {
    problem = path + ": not a media module (no " + kMediaModuleEntry + ")";
  } else if (found->version != kMediaModuleVersion) {
    problem = path + ": media module of interface version " + std::to_string(found->version) +
              ", this program needs version " + std::to_string(kMediaModuleVersion);
  }
  if (!problem.empty()) {
    ::dlclose(handle);
    return problem;
  }
  // The handle is never closed on success, so the table and its functions stay valid for the rest
  // of the run.
  table = found;
  return {};
}

// Whether `program` lies inside the tree the program was built in.
bool in_build_tree(const fs::path& program) {
  std::error_code error;
  const fs::path tree = fs::weakly_canonical(PELMORA_BUILD_TREE, error);
  if (error || tree.empty())
    return false;
  const fs::path inside = program.lexically_relative(tree);
  // An empty result means no relative path exists, and a first element of ".." means outside. With
  // the tree /b, /b/tests/t gives tests/t (inside) and /usr/bin/p gives ../usr/bin/p (outside).
  return !inside.empty() && *inside.begin() != "..";
}

std::vector<std::string> module_paths() {
  std::error_code error;
  // When the program's own path cannot be read, only the configured install path is tried.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error && in_build_tree(program))
    return {PELMORA_MEDIA_MODULE_BUILT};
  std::vector<std::string> paths;
  // A relative libdir is taken from the program's own folder: a program at /opt/x/bin/p with
  // libdir lib looks in /opt/x/lib/pelmora/ for the installed module's file name, with
  // lexically_normal folding bin/.. away.
  if (!error && fs::path(PELMORA_MEDIA_MODULE_LIBDIR).is_relative()) {
    paths.push_back((program.parent_path() / ".." / PELMORA_MEDIA_MODULE_LIBDIR / "pelmora" /
                     fs::path(PELMORA_MEDIA_MODULE_INSTALLED).filename())
                        .lexically_normal()
                        .string());
  }
  // The configured path is added last, and only when it differs from the relative one.
  if (std::find(paths.begin(), paths.end(), PELMORA_MEDIA_MODULE_INSTALLED) == paths.end())
    paths.push_back(PELMORA_MEDIA_MODULE_INSTALLED);
  return paths;
}

MediaModule find_media_module() {
  MediaModule module;
  std::string reasons;
  for (const std::string& path : module_paths()) {
    const std::string reason = try_load(path, module.table);
    if (reason.empty())
      return module;
    reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  module.error = kLoadFailed + reasons;
  return module;
}

}  // namespace

const MediaModule& media_module() {
  // A function-local static is initialised once even under concurrent first calls, so a failed
  // search is also kept and not retried.
  static const MediaModule module = find_media_module();
  return module;
}

MediaModule load_media_module(const std::string& path) {
  MediaModule module;
  const std::string reason = try_load(path, module.table);
  if (!reason.empty())
    module.error = kLoadFailed + reason;
  return module;
}

MediaInfo probe_media(const MediaModule& module, const std::string& path) {
  if (module.table == nullptr) {
    MediaInfo info;
    info.error = module.error;
    return info;
  }
  return module.table->probe_media(path);
}

ContainerChoice choose_container(const MediaModule& module, const std::string& video_path,
                                 const std::string& audio_path) {
  if (module.table == nullptr) {
    ContainerChoice choice;
    choice.kind = JoinError::kMux;
    choice.error = module.error;
    return choice;
  }
  return module.table->choose_container(video_path, audio_path);
}

TrackJoinResult join_tracks(const MediaModule& module, const std::string& video_path,
                            const std::string& audio_path, const std::string& output_path,
                            const TrackJoinOptions& options) {
  if (module.table == nullptr) {
    TrackJoinResult result;
    result.kind = JoinError::kMux;
    result.error = module.error;
    return result;
  }
  return module.table->join_tracks(video_path, audio_path, output_path, options);
}

}  // namespace pelmora
