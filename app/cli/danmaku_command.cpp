// pelmora-cli danmaku: converts a local comment file into an ASS subtitle.
#include <fstream>
#include <iterator>
#include <string>

#include "app/cli/commands.h"
#include "danmaku/danmaku_converter.h"
#include "danmaku/danmaku_settings.h"
#include "web/file_write.h"

namespace pelmora {

namespace {

// Opening at the end (ate) lets tellg give the size; the buffer is sized, the stream rewound and
// read whole. Returns false when the file cannot be opened or its size is unknown.
bool read_whole_file(const std::string& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return false;
  const std::streamoff size = in.tellg();
  if (size < 0)
    return false;
  bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  // Reading zero bytes sets failbit, so size 0 counts as success with an empty buffer.
  return static_cast<bool>(in.read(bytes.data(), size)) || size == 0;
}

int run_danmaku(CliRun& run) {
  const CliInvocation& in = run.invocation;
  // The parser treats every option as optional, so the required pair is checked here, before the
  // file is read; missing either is a usage error.
  if (!in.has("--cid") || !in.has("--bvid")) {
    std::fputs("pelmora-cli danmaku: --cid and --bvid are required\n", run.err);
    return kExitUsage;
  }
  const std::string& xml_path = in.arguments.front();
  Bytes xml;
  if (!read_whole_file(xml_path, xml)) {
    std::fprintf(run.err, "pelmora-cli danmaku: cannot read %s\n", xml_path.c_str());
    return kExitFailure;
  }
  // Font sizes and the other conversion settings come from the context's form, not from this
  // command's options.
  const DanmakuSettings settings =
      danmaku_settings_from(run.ctx.form, run.ctx.danmaku_sizes, run.ctx.hosts);
  // The cid and bvid strings are passed through as given, for the script header.
  const Bytes ass = danmaku_to_ass(std::move(xml), in.value("--cid"), in.value("--bvid"), settings);
  if (in.has("-o")) {
    const std::string out_path = in.value("-o");
    // With -o the subtitle goes through write_file_atomically; otherwise its bytes go to out.
    if (!write_file_atomically(out_path, ass)) {
      std::fprintf(run.err, "pelmora-cli danmaku: cannot write %s\n", out_path.c_str());
      return kExitFailure;
    }
    return kExitOk;
  }
  const bool written = std::fwrite(ass.data(), 1, ass.size(), run.out) == ass.size();
  // A short fwrite or a failed flush (e.g. a closed pipe) gives kExitFailure.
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
