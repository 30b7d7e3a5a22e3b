// Host/Support/HostSanitizer.cpp - what the leak checker of a sanitizer build is
// told about the libraries under the window.
//
// Qt's font database hands fontconfig a configuration that fontconfig
// keeps for the life of the process and never frees, and on a display Qt
// asks the session bus about themes and accessibility, whose library keeps
// its connection likewise; a sanitizer build with the GUI would otherwise
// report both at every exit.  Nothing of ours
// is suppressed.  The leak checker looks this function up by name in the
// program when it starts, so it lives in the host's own objects, not in the
// window's module that is loaded later; in a build without sanitizers
// nothing calls it.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}

// The suppression above is not worth a report on standard error, which
// scripts compare.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_options() {
  return "print_suppressions=0";
}
