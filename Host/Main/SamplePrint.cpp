// Host/Main/SamplePrint.cpp - the sample print of a start without a script.
#include "SamplePrint.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "HostApp.h"
#include "HostFiles.h"
#include "HostOutput.h"
#include "HostText.h"
#include "ScriptRunner.h"

const char *const kHostSamplePicturesDir = "print-dialog-pictures";

int hostRunSamplePrint(HostApp &app, HostOutput &output, const std::string &picturesDir) {
  std::string scriptPath = app.options().resourcesDir + "/sample-print.script";
  std::string script, error;
  // A result other than 1 with no error text is reported as a missing file. The script may be at
  // most 1 MiB.
  if (hostReadRegularFile(scriptPath, 1024L * 1024, &script, &error) != 1) {
    output.error(hostStatusText(
        HostStatus::SampleNotRead,
        {error.empty() ? HostMessage(HostStatus::NamedProblem, {scriptPath, HostMessage(HostStatus::NoSuchFile)})
                       : HostMessage(error)}));
    return 1;
  }
  // Makes only the last folder of the path, so its parent must exist. A folder left by an earlier
  // run is used again.
  if (mkdir(picturesDir.c_str(), 0777) != 0 && errno != EEXIST) {
    output.error(hostStatusText(HostStatus::PicturesFolderNotMade, {picturesDir, std::string(std::strerror(errno))}));
    return 1;
  }
  // The absolute path goes into the script and the closing message. If it cannot be resolved, the
  // path as given is used.
  char resolved[PATH_MAX];
  std::string folder = realpath(picturesDir.c_str(), resolved) ? std::string(resolved) : picturesDir;

  const std::string placeholder = "@PICTURES@";
  // The search resumes after the inserted text. Otherwise a folder whose own name contains
  // "@PICTURES@" would be expanded again without end.
  for (std::size_t at = script.find(placeholder); at != std::string::npos;
       at = script.find(placeholder, at + folder.size()))
    script.replace(at, placeholder.size(), folder);

  std::istringstream input(script);
  ScriptRunner runner(app, output, input, scriptPath);
  int status = runner.run();
  // The folder is named only when the script succeeded, though a failed run may have left pictures
  // in it.
  if (status == 0) output.line("pictures: " + hostQuote(folder));
  return status;
}
