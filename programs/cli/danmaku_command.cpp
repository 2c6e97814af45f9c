// pelmora-cli danmaku: converts a local comment file into an ASS subtitle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "danmaku/danmaku_converter.h"
#include "danmaku/danmaku_settings.h"
#include "programs/cli/commands.h"
#include "web/file_write.h"

namespace pelmora {

namespace {

// 256 << 10 is 262144 bytes (256 KiB) per read. The buffer is allocated once and reused for every
// read.
constexpr std::size_t kReadBytes = std::size_t{256} << 10;

// Feeds the file to the converter piece by piece: neither the XML nor the
// subtitle is ever held whole.
bool feed_file(const std::string& path, DanmakuConverter& converter) {
  // O_CLOEXEC keeps the descriptor out of any child process. A failed open returns false, and the
  // caller reports that as "cannot read".
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::string buffer(kReadBytes, '\0');
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is retried, not counted as a failure.
    if (got < 0 && errno == EINTR)
      continue;
    // Zero bytes means end of file, which is success. A negative result is an error, but the
    // converter has already been fed the pieces read before it.
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    converter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return ok;
}

// Gives 0 when stat fails, and that 0 is passed to the converter as it stands.
std::size_t file_size_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

int run_danmaku(CliRun& run) {
  const CliInvocation& in = run.invocation;
  // Both options are checked before the file is opened, and a missing one is a usage error (exit
  // 2).
  if (!in.has("--cid") || !in.has("--bvid")) {
    std::fputs("pelmora-cli danmaku: --cid and --bvid are required\n", run.err);
    return kExitUsage;
  }
  // min_arguments and max_arguments of 1 ask for exactly one argument.
  const std::string& xml_path = in.arguments.front();
  const DanmakuSettings settings =
      danmaku_settings_from(run.ctx.settings.get().danmaku, run.ctx.hosts);
  DanmakuConverter converter(in.value("--cid"), in.value("--bvid"), settings,
                             file_size_of(xml_path));
  if (!feed_file(xml_path, converter)) {
    std::fprintf(run.err, "pelmora-cli danmaku: cannot read %s\n", xml_path.c_str());
    return kExitFailure;
  }
  // Because of &&, commit runs only when every piece was written; a failed write skips the commit.
  // Either failure exits 1.
  if (in.has("-o")) {
    const std::string out_path = in.value("-o");
    AtomicFileWriter out(out_path);
    const bool written = converter.finish([&out](std::string_view piece) {
      return out.write(piece);
    }) && out.commit();
    if (!written) {
      std::fprintf(run.err, "pelmora-cli danmaku: cannot write %s\n", out_path.c_str());
      return kExitFailure;
    }
    return kExitOk;
  }
  // Without -o the pieces go to standard output. The flush result counts too, so a write that
  // fails only at flush still gives exit 1.
  std::FILE* to = run.out;
  const bool written = converter.finish([to](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), to) == piece.size();
  });
  return written && std::fflush(run.out) == 0 ? kExitOk : kExitFailure;
}

}  // namespace

CliCommand danmaku_command() {
  return {.name = "danmaku",
          .arguments = "XML_FILE",
          .summary = "convert a local comment XML file into an ASS subtitle (to OUT or stdout)",
          .options = {{"--cid", "CID", "the part's cid, written into the script header"},
                      {"--bvid", "BVID", "the video's BV id, written into the script header"},
                      {"-o", "OUT", "write the subtitle to OUT instead of standard output"}},
          .min_arguments = 1,
          .max_arguments = 1,
          .run = run_danmaku};
}

}  // namespace pelmora
