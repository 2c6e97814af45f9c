// pelmora-cli: the headless front end over the core.
#include <cstdio>
#include <cstring>
#include <string>

namespace {
void print_usage() {
  std::fputs(
      "usage: pelmora-cli COMMAND [OPTIONS] [ARGS]\n"
      "commands are added as the program grows; see README.md\n",
      stderr);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    print_usage();
    // No command at all is a usage error (exit 2), while an explicit --help exits 0.
    return argc < 2 ? 2 : 0;
  }
  std::fprintf(stderr, "pelmora-cli: unknown command %s\n", argv[1]);
  return 2;
}
