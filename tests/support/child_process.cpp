/*
 * Runs a built program as a child with posix_spawn, sending its standard output and error to two
 * files named after it, and returns its exit code and both files' text once it ends. The
 * constructor starts the child and records its pid. wait() polls until the child ends or the bound
 * passes, then kills it; kill_now() kills and reaps at once. Both hand the status to collect(),
 * which clears the pid so the destructor kills only a child not yet reaped.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace pelmora::test {

namespace {

// Points into the strings themselves and adds the null terminator posix_spawn needs, so `texts`
// must outlive the returned vector and must not grow meanwhile.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  // environ ends at a null entry. PELMORA_ variables are left out so that the child sees only
  // those a test passes in `extra`.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("PELMORA_"))
      environment.emplace_back(*entry);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

ChildProcess::ChildProcess(const std::vector<std::string>& words,
                           const std::vector<std::string>& environment,
                           const std::string& streams_folder, const std::string& name)
    : out_path_(streams_folder + "/" + name + ".out"),
      err_path_(streams_folder + "/" + name + ".err") {
  // Copies are taken because posix_spawn wants non-const char pointers. The temporary pointer
  // vectors built in the call live until that full expression ends.
  std::vector<std::string> arguments = words;
  std::vector<std::string> variables = environment;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, descriptors 1 and 2 are opened on the two files and truncated, so each run
  // starts them empty.
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t child = -1;
  // posix_spawn takes arguments[0] as a path without searching PATH. With no words or a failed
  // spawn, pid_ stays -1, and wait() and kill_now() return a default ChildRun.
  if (!arguments.empty() &&
      posix_spawn(&child, arguments[0].c_str(), &actions, nullptr, pointers_to(arguments).data(),
                  pointers_to(variables).data()) == 0) {
    pid_ = child;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0)
    kill_now();
}

ChildRun ChildProcess::wait(std::chrono::milliseconds bound) {
  if (pid_ <= 0)
    return {};
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, so this polls every 20 ms until it
  // ends or the deadline passes.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline)
      return kill_now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return collect(status);
}

void ChildProcess::send_signal(int signal_number) {
  if (pid_ > 0)
    ::kill(pid_, signal_number);
}

ChildRun ChildProcess::kill_now() {
  if (pid_ <= 0)
    return {};
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  return collect(status);
}

// pid_ is cleared first so the destructor does not signal a reaped pid. exit_code stays -1 unless
// the child exited normally, for example after SIGKILL.
ChildRun ChildProcess::collect(int status) {
  pid_ = -1;
  ChildRun run;
  if (WIFEXITED(status))
    run.exit_code = WEXITSTATUS(status);
  run.out = read_file(out_path_);
  run.err = read_file(err_path_);
  return run;
}

}  // namespace pelmora::test
