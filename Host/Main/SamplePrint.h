// Host/Main/SamplePrint.h - the sample print that print-dialog runs when it is
// started with neither a script nor a display.
#ifndef HOST_SAMPLEPRINT_H
#define HOST_SAMPLEPRINT_H

#include <string>

class HostApp;
class HostOutput;

// The folder, under the working directory, that the sample print's
// pictures go to.
extern const char *const kHostSamplePicturesDir;

// Runs sample-print.script from the host's resources against the app's open
// dialog as script mode does, its pictures written into picturesDir (made
// when missing; "@PICTURES@" in the script stands for it), then says where
// they are on output: `pictures: "DIR"`.  Returns script mode's exit
// status; 1 with a message when the script or the folder cannot be had.
int hostRunSamplePrint(HostApp &app, HostOutput &output, const std::string &picturesDir);

#endif
