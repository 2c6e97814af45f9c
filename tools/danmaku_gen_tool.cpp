// pelmora-danmaku-gen: writes a generated comment XML for load tests and,
// on request, its conversion with the default settings.
//   pelmora-danmaku-gen OUT.xml [--count N] [--seed S] [--ass OUT.ass]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "danmaku/danmaku_converter.h"
#include "tools/danmaku_generator.h"

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int usage() {
  std::fprintf(stderr,
               "usage: pelmora-danmaku-gen OUT.xml [--count N] [--seed S] [--ass OUT.ass]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  pelmora::DanmakuGeneratorOptions options;
  std::string xml_path;
  std::string ass_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--count" && has_value) {
      options.count = std::atoi(argv[++i]);
    } else if (arg == "--seed" && has_value) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--ass" && has_value) {
      ass_path = argv[++i];
    } else if (xml_path.empty() && arg.rfind("--", 0) != 0) {
      xml_path = arg;
    } else {
      return usage();
    }
  }
  if (xml_path.empty())
    return usage();

  if (!write_file(xml_path, pelmora::generate_danmaku_xml(options))) {
    std::fprintf(stderr, "cannot write %s\n", xml_path.c_str());
    return 1;
  }
  if (ass_path.empty())
    return 0;

  // Read back and moved in, as a caller does once the .xml file is written.
  std::ifstream in(xml_path, std::ios::binary | std::ios::ate);
  std::string xml(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(xml.data(), static_cast<std::streamsize>(xml.size()));
  const std::string ass =
      pelmora::danmaku_to_ass(std::move(xml), "1", "BV1gen", pelmora::DanmakuSettings{});
  if (!write_file(ass_path, ass)) {
    std::fprintf(stderr, "cannot write %s\n", ass_path.c_str());
    return 1;
  }
  return 0;
}
