/*
 * Utf8.h - small UTF-8 helpers shared by the printing services (tickets,
 * PPD values): validation and cutting at a character boundary.
 */
#ifndef PLATFORM_PRINTING_UTF8_H
#define PLATFORM_PRINTING_UTF8_H

#include <cstddef>
#include <string>

namespace platform_printing {

// True when bytes[0..length) is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(const char *bytes, size_t length);

// The largest length <= limit that does not split a character of the
// well-formed UTF-8 text; text that is not UTF-8 is cut at limit itself.
size_t utf8CutLength(const std::string &text, size_t limit);

}  // namespace platform_printing

#endif
