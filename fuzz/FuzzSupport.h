/*
 * FuzzSupport.h - what the fuzz targets share: a scratch file per process
 * for readers that take a path, and the file reference records of it.
 */
#ifndef FUZZ_FUZZSUPPORT_H
#define FUZZ_FUZZSUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "Files.h"

/* The process's own scratch folder (made on first use, under TMPDIR or
 * /tmp); the same path for the whole run, so the platform's path registry
 * does not grow with every input. */
const std::string &fuzzScratchFolder();
/* Writes size bytes to <scratch>/name and returns its path; aborts when the
 * file cannot be written, since every later result would be meaningless. */
std::string fuzzWriteScratchFile(const char *name, const uint8_t *data, size_t size);
/* Fills *spec with the record of the existing file at path; false when the
 * platform cannot name it. */
bool fuzzSpecForPath(const std::string &path, FSSpec *spec);
/* Ends the run with a message: a property the target checks did not hold.
 * abort() makes libFuzzer keep the input as a crash. */
[[noreturn]] void fuzzFail(const char *what);

#endif
