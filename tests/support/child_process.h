// A program run as a user runs it: its own environment, standard output and
// error caught in files, waited for with a bound or killed on purpose. For
// tests of the built programs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace pelmora::test {

struct ChildRun {
  int exit_code = -1;  // -1: killed, or did not end by itself within the bound
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // Starts `words[0]` with `words` as its arguments and exactly `environment`;
  // its output goes to files in `streams_folder`, named after `name`.
  ChildProcess(const std::vector<std::string>& words, const std::vector<std::string>& environment,
               const std::string& streams_folder, const std::string& name = "child");
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits for the end; kills the child after `bound`.
  ChildRun wait(std::chrono::milliseconds bound = std::chrono::minutes(3));
  // Sends `signal_number` (SIGTERM as systemd stops a service); wait() then reaps it.
  void send_signal(int signal_number);
  // SIGKILL, as a crash or `kill -9` ends it, then reaps it.
  ChildRun kill_now();

 private:
  ChildRun collect(int status);

  pid_t pid_ = -1;
  std::string out_path_;
  std::string err_path_;
};

// This process's environment without its PELMORA_ variables, plus `extra`.
std::vector<std::string> environment_with(const std::vector<std::string>& extra);

}  // namespace pelmora::test
