/*
 * PrintDialogRun.cpp - the built print-dialog run as a person runs it.
 */
#include "PrintDialogRun.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "platform_test_util.h"

// Runs the built program as a child process and reports how it ended and what it wrote. The script
// goes into a file that becomes the child's standard input, and the two outputs go to sibling
// files read back after it exits. Arguments and environment are laid out before the fork; the
// parent then polls until the child ends or its time is up.
extern char **environ;

namespace {

/* The test's environment with the changes applied in order. */
std::vector<std::string> environmentWith(const std::vector<std::string> &changes) {
  std::vector<std::string> result;
  for (char **entry = environ; *entry; ++entry) result.push_back(*entry);
  for (const std::string &change : changes) {
    std::string name = change.substr(0, change.find('='));
    for (auto it = result.begin(); it != result.end();) {
      // The comparison takes in the '=', so a change to LANG compares the five characters "LANG="
      // and leaves a LANGUAGE entry alone. Earlier entries of the name go, so the last change to
      // it wins.
      it = it->compare(0, name.size() + 1, name + "=") == 0 ? result.erase(it) : it + 1;
    }
    if (change.find('=') != std::string::npos) result.push_back(change);
  }
  return result;
}

}  // namespace

PrintDialogRun runPrintDialog(const PrintDialogStart &start) {
  PrintDialogRun run;
  std::optional<platform_test::TempDir> temporary;
  if (start.folder.empty()) temporary.emplace("print_dialog_run");
  const std::string folder = temporary ? temporary->path() : start.folder;
  // The count keeps apart the files of runs that share a folder: the process's first run uses
  // print-dialog-run1.in, .out and .err.
  static int sequence = 0;
  const std::string stem = folder + "/print-dialog-run" + std::to_string(++sequence);
  platform_test::WriteFileBytes(stem + ".in", start.script);

  std::vector<std::string> changes = {
      "LANG=C",  "LC_ALL",          "LC_MESSAGES",    "LANGUAGE",
      "DISPLAY", "WAYLAND_DISPLAY", "HOME=" + folder, "CUPS_SERVER=" + folder + "/no-cups.sock"};
  changes.insert(changes.end(), start.environment.begin(), start.environment.end());
  std::vector<std::string> environment = environmentWith(changes);
  const std::string in = stem + ".in", out = stem + ".out", err = stem + ".err";
  std::vector<std::string> args = start.args;
  if (start.scriptNamed && std::find(args.begin(), args.end(), "--script") == args.end()) {
    args.push_back("--script");
    args.push_back(in);
  }
  args.insert(args.begin(), PRINT_DIALOG_EXE);
  // These pointers lead into the strings of args and environment, so neither vector may change
  // from here until execve.
  std::vector<char *> argv, envp;
  for (std::string &arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  for (std::string &entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  // Only what is safe between fork and exec happens in the child.
  pid_t child = fork();
  if (child == 0) {
    int input = open(in.c_str(), O_RDONLY);
    int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int error = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A failed set-up ends with status 126 and a failed execve with 127, and both come back as
    // finished runs.
    if (input < 0 || output < 0 || error < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(input, 0);
    dup2(output, 1);
    dup2(error, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (child < 0) return run;
  int waitStatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(start.seconds);
  for (;;) {
    pid_t done = waitpid(child, &waitStatus, WNOHANG);
    if (done == child) break;
    // An interrupted waitpid is tried again. After the kill, the blocking waitpid reaps the child,
    // and both outputs stay empty in the result.
    if ((done < 0 && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &waitStatus, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.finished = true;
  run.signalled = WIFSIGNALED(waitStatus);
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  run.out = platform_test::ReadFileBytes(out);
  run.err = platform_test::ReadFileBytes(err);
  return run;
}
