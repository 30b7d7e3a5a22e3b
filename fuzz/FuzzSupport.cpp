/*
 * FuzzSupport.cpp - scratch files and file records for the fuzz targets.
 */
#include "FuzzSupport.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

// Keeps one folder path in a static for the whole process; the writer puts files under it, and the
// path it returns can be turned into an FSSpec. Folder and write failures end in fuzzFail, while a
// failed FSSpec lookup only returns false.
const std::string &fuzzScratchFolder() {
  static std::string folder;
  if (folder.empty()) {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base != NULL && *base != '\0' ? base : "/tmp") + "/accounting-fuzz-XXXXXX";
    // mkdtemp overwrites the six X's in place, so pattern must be a writable string.
    if (mkdtemp(&pattern[0]) == NULL) fuzzFail("cannot make the scratch folder");
    folder = pattern;
  }
  return folder;
}

std::string fuzzWriteScratchFile(const char *name, const uint8_t *data, size_t size) {
  std::string path = fuzzScratchFolder() + "/" + name;
  FILE *file = fopen(path.c_str(), "wb");
  if (file == NULL) fuzzFail("cannot open a scratch file");
  bool written = size == 0 || fwrite(data, 1, size, file) == size;
  // fclose runs first so the file is closed even after a short write, and its result catches
  // errors that appear only when buffered bytes are flushed.
  if (fclose(file) != 0 || !written) fuzzFail("cannot write a scratch file");
  return path;
}

bool fuzzSpecForPath(const std::string &path, FSSpec *spec) {
  FSRef ref;
  // FSRefs name existing items, so the file must be written before this call.
  if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, NULL) != noErr) return false;
  return FSGetCatalogInfo(&ref, kFSCatInfoNone, NULL, NULL, spec, NULL) == noErr;
}

void fuzzFail(const char *what) {
  fprintf(stderr, "fuzz check failed: %s\n", what);
  fflush(stderr);
  abort();
}
