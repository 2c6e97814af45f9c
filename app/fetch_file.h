// One transfer into a file the way a download task runs it, shown as a
// download-list row with live progress on `out` (see ProgressDisplay); the
// reason of a failure goes to `err`. Runs on the calling thread until the
// transfer has ended. Used by `pelmora-cli fetch`.
#pragma once

#include <cstdio>
#include <string>

#include "app/app_context.h"
#include "download/transfer.h"

namespace pelmora {

struct FetchFileOptions {
  std::string address;
  std::string path;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  int refresh_ms = 250;
  TransferOptions transfer;  // limits and report periods
};

// True when the row ends "完成": the file is complete and in place.
bool fetch_file(AppContext& ctx, const FetchFileOptions& options);

}  // namespace pelmora
