// CFStringCreateWithFormat: printf conversions plus %@ for objects.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "CFInternal.h"

namespace {

// Runs snprintf with one already-fetched argument and appends the result.
template <class T>
void appendFormatted(std::string *out, const std::string &spec, T value) {
  // Results of up to 127 bytes are built on the stack. snprintf returns the full length without
  // the NUL, so n == 128 no longer fits in small and takes the heap path with a buffer of 129
  // bytes.
  char small[128];
  int n = snprintf(small, sizeof small, spec.c_str(), value);
  // A failed conversion, such as a wide character the locale cannot represent, adds nothing to the
  // output.
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    // Appending by count rather than as a C string keeps a zero byte that %c may have produced.
    out->append(small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The same value is formatted a second time, so text behind a pointer argument must stay
  // unchanged between the two calls.
  snprintf(&big[0], big.size(), spec.c_str(), value);
  out->append(big.data(), static_cast<size_t>(n));
}

// Appends text padded to a printf-style width ('-' flag: on the right).
void appendPadded(std::string *out, const std::string &text, int width, bool leftAlign) {
  std::u16string chars;
  // Width is counted in UTF-16 units, not bytes: "é" is two bytes but one unit, so a width of 3
  // adds two spaces. Text that is not valid UTF-8 is counted in bytes instead.
  size_t shown = PlatformUTF8ToUTF16(text.data(), text.size(), &chars) ? chars.size() : text.size();
  size_t pad = width > 0 && static_cast<size_t>(width) > shown ? static_cast<size_t>(width) - shown : 0;
  if (!leftAlign) out->append(pad, ' ');
  out->append(text);
  if (leftAlign) out->append(pad, ' ');
}

// Walks the format once, rebuilding each conversion in spec and fetching its argument as the type
// the length modifier calls for. Arguments can be read only in order, so each branch must consume
// exactly what its conversion takes, or all later ones are misread.
std::string formatToUTF8(const std::string &format, va_list args) {
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    // Working bytewise is enough: in UTF-8 the byte '%' never occurs inside a longer character.
    if (c != '%') {
      out.push_back(c);
      i++;
      continue;
    }
    // The position of the '%' is kept so that an incomplete or unknown conversion can be copied
    // out unchanged.
    size_t start = i++;
    std::string spec = "%";
    bool leftAlign = false;
    while (i < format.size() && strchr("-+ #0'", format[i])) {
      if (format[i] == '-') leftAlign = true;
      spec.push_back(format[i++]);
    }
    int width = 0;
    if (i < format.size() && format[i] == '*') {
      width = va_arg(args, int);
      if (width < 0) {
        leftAlign = true;
        // As in printf, a negative '*' width means left alignment: "%*d" with -5 and 7 becomes
        // "%-5d" and gives "7" followed by four spaces.
        width = -width;
        spec.push_back('-');
      }
      // The number replaces the '*' because appendFormatted hands snprintf a single value. The
      // width variable holds it as well, for the conversions that go through appendPadded.
      spec += std::to_string(width);
      i++;
    } else {
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        width = width * 10 + (format[i] - '0');
        spec.push_back(format[i++]);
      }
    }
    // Precision is recorded in spec alone, so it affects the snprintf conversions and not %@, %C
    // or %S. A '*' still takes its argument in either case.
    if (i < format.size() && format[i] == '.') {
      spec.push_back(format[i++]);
      if (i < format.size() && format[i] == '*') {
        spec += std::to_string(va_arg(args, int));
        i++;
      } else {
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') spec.push_back(format[i++]);
      }
    }
    // Length modifier, normalised to what snprintf knows.
    enum { kNone, kChar, kShort, kLong, kLongLong, kSize, kMax, kPtrDiff, kLongDouble } length = kNone;
    // The two-letter modifiers are tried before the switch, which would otherwise take the first
    // 'h' of "hh" as a complete modifier. compare accepts i equal to the size, so the end of the
    // format needs no test here.
    if (format.compare(i, 2, "hh") == 0) {
      length = kChar, i += 2, spec += "hh";
    } else if (format.compare(i, 2, "ll") == 0) {
      length = kLongLong, i += 2, spec += "ll";
    } else if (i < format.size()) {
      switch (format[i]) {
        case 'h':
          length = kShort, i++, spec += "h";
          break;
        case 'l':
          length = kLong, i++, spec += "l";
          break;
        case 'q':
          // 'q' is rewritten as "ll", so the spec and the long long argument agree.
          length = kLongLong, i++, spec += "ll";
          break;
        case 'z':
          length = kSize, i++, spec += "z";
          break;
        case 'j':
          length = kMax, i++, spec += "j";
          break;
        case 't':
          length = kPtrDiff, i++, spec += "t";
          break;
        case 'L':
          length = kLongDouble, i++, spec += "L";
          break;
        default:
          break;
      }
    }
    // The format ended inside a conversion: "50%" gives "50%" and "%-5" stays "%-5".
    if (i >= format.size()) {
      out.append(format, start, std::string::npos);
      break;
    }
    char conv = format[i++];
    switch (conv) {
      case '%':
        out.push_back('%');
        break;
      case 'd':
      case 'i':
        spec.push_back(conv);
        switch (length) {
          case kLong:
            appendFormatted(&out, spec, va_arg(args, long));
            break;
          case kLongLong:
            appendFormatted(&out, spec, va_arg(args, long long));
            break;
          case kSize:
            appendFormatted(&out, spec, va_arg(args, ptrdiff_t));
            break;
          case kMax:
            appendFormatted(&out, spec, va_arg(args, intmax_t));
            break;
          case kPtrDiff:
            appendFormatted(&out, spec, va_arg(args, ptrdiff_t));
            break;
          // char and short arguments arrive promoted to int. The "hh" or "h" left in spec makes
          // snprintf narrow them again: 300 with %hhd prints 44.
          default:
            appendFormatted(&out, spec, va_arg(args, int));
            break;
        }
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        spec.push_back(conv);
        switch (length) {
          case kLong:
            appendFormatted(&out, spec, va_arg(args, unsigned long));
            break;
          case kLongLong:
            appendFormatted(&out, spec, va_arg(args, unsigned long long));
            break;
          case kSize:
            appendFormatted(&out, spec, va_arg(args, size_t));
            break;
          case kMax:
            appendFormatted(&out, spec, va_arg(args, uintmax_t));
            break;
          case kPtrDiff:
            appendFormatted(&out, spec, va_arg(args, size_t));
            break;
          default:
            appendFormatted(&out, spec, va_arg(args, unsigned int));
            break;
        }
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        spec.push_back(conv);
        // float arguments arrive promoted to double, so long double is the one case to tell apart.
        if (length == kLongDouble)
          appendFormatted(&out, spec, va_arg(args, long double));
        else
          appendFormatted(&out, spec, va_arg(args, double));
        break;
      case 'c':
        spec.push_back('c');
        appendFormatted(&out, spec, va_arg(args, int));
        break;
      case 'C': {
        // One UTF-16 unit, passed promoted to int.
        std::u16string one(1, static_cast<char16_t>(va_arg(args, int)));
        // A unit that is half of a surrogate pair cannot be encoded alone and comes out as U+FFFD.
        appendPadded(&out, PlatformUTF16ToUTF8(one), width, leftAlign);
        break;
      }
      case 's': {
        spec.push_back('s');
        if (length == kLong) {
          // %ls: a wide-character string.
          const wchar_t *wide = va_arg(args, const wchar_t *);
          appendFormatted(&out, spec, wide ? wide : L"(null)");
          break;
        }
        const char *text = va_arg(args, const char *);
        // A null pointer must not reach snprintf's %s. The substitute text obeys width and
        // precision like any other.
        appendFormatted(&out, spec, text ? text : "(null)");
        break;
      }
      case 'S': {
        // A NUL-terminated UTF-16 string.
        const UniChar *chars = va_arg(args, const UniChar *);
        std::u16string text;
        if (chars)
          for (const UniChar *p = chars; *p; p++) text.push_back(*p);
        appendPadded(&out, chars ? PlatformUTF16ToUTF8(text) : "(null)", width, leftAlign);
        break;
      }
      case 'p':
        spec.push_back('p');
        appendFormatted(&out, spec, va_arg(args, void *));
        break;
      case '@':
        appendPadded(&out, CFRuntimeDescribe(va_arg(args, CFTypeRef)), width, leftAlign);
        break;
      case 'n':
        // Writing back through a pointer is never wanted here; the
        // argument is consumed and nothing is stored.
        (void)va_arg(args, void *);
        break;
      default:
        // Not a conversion: keep the text as written.
        out.append(format, start, i - start);
        break;
    }
  }
  return out;
}

// Formats made only of literal text and %@ with string arguments (the
// usual way of joining names) are put together straight from the UTF-16
// pieces, without the trip through UTF-8.  Text with surrogates is left to
// the general path, which is where their treatment is defined.  False when
// the format or its arguments are not of that kind; args is not consumed.
constexpr size_t kMaxJoinedArguments = 4;

bool joinStrings(CFStringRef format, va_list args, CFStringRef *result) {
  if (PlatformCFStringHasSurrogates(format)) return false;
  const std::u16string_view text = PlatformCFStringGetUTF16(format);
  // Even slots hold literal text and odd slots hold arguments, with one literal after the last
  // argument. "%@/%@" gives "", first argument, "/", second argument, "", so count ends at 5. The
  // pieces are views, so the format and arguments must live until the join has copied them.
  std::u16string_view pieces[2 * kMaxJoinedArguments + 1];
  size_t count = 0, literalStart = 0;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '%') continue;
    // Anything but a plain %@ is refused, including "%%" and "%5@". With four arguments count is
    // 8, so a fifth is refused before it could overrun the nine slots.
    if (i + 1 >= text.size() || text[i + 1] != '@' || count == 2 * kMaxJoinedArguments) return false;
    pieces[count] = text.substr(literalStart, i - literalStart);
    count += 2;  // the argument's piece is filled below
    literalStart = i + 2;
    i++;
  }
  pieces[count++] = text.substr(literalStart);
  va_list copy;
  // Reading from a copy leaves args at the first argument, which the general path needs if this
  // function gives up halfway.
  va_copy(copy, args);
  bool strings = true;
  for (size_t k = 1; k < count; k += 2) {
    CFTypeRef argument = va_arg(copy, CFTypeRef);
    CFStringRef str = static_cast<CFStringRef>(argument);
    // The type is tested first; str is used as a string only once that test has passed.
    if (!CFRuntimeIsA(argument, kCFRuntimeStringTypeID) || PlatformCFStringHasSurrogates(str)) {
      strings = false;
      break;
    }
    pieces[k] = PlatformCFStringGetUTF16(str);
  }
  va_end(copy);
  if (!strings) return false;
  *result = PlatformCFStringCreateByJoining(pieces, count);
  // True means the format was handled, even if the join failed and *result is NULL; the caller
  // then returns NULL without trying the general path.
  return true;
}

}  // namespace

extern "C" {

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format, va_list args) {
  if (!CFRuntimeIsA(format, kCFRuntimeStringTypeID)) return nullptr;
  CFStringRef joined = nullptr;
  // The new string is handed straight to the caller, who owns the reference and releases it.
  if (joinStrings(format, args, &joined)) return joined;
  va_list copy;
  // formatToUTF8 advances the list it is given, so it works on a copy and the caller's args stay
  // where they were.
  va_copy(copy, args);
  std::string text = formatToUTF8(PlatformCFStringGetUTF8(format), copy);
  va_end(copy);
  // %s may bring in bytes that are not UTF-8; those become U+FFFD rather
  // than losing the whole string.
  std::u16string chars = PlatformUTF8ToUTF16Lossy(text);
  return PlatformCFStringCreateWithUTF16(std::move(chars));
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format, ...) {
  va_list args;
  va_start(args, format);
  CFStringRef result = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, args);
  // args must stay open until the call above has returned, since that call copies from it.
  va_end(args);
  return result;
}

}  // extern "C"
