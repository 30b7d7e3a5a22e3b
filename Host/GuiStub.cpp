// Host/GuiStub.cpp - --gui in a build without the GUI.
#include "HostGui.h"

#include "HostOutput.h"

// Weak: the GUI, when it is built in, defines the real one.
__attribute__((weak)) int hostRunGui(HostApp &, HostOutput &output) {
  output.error("built without a GUI");
  return 2;
}
