// Host/Support/HostText.cpp - quoting, string conversion and the ticket listing.
#include "HostText.h"

#include <string.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// The length of a well-formed UTF-8 character at text[i], 0 for a byte
// that starts none.
std::size_t characterLength(const std::string &text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (length > 1 && (i + length > text.size() || !hostIsUTF8(text.substr(i, length)))) length = 0;
  return length;
}

// The text with whatever could command a terminal escaped: a line feed as
// \n, a carriage return as \r, escape as \e, other control characters
// (tab excepted), DEL and bytes that are not UTF-8 as \xNN, C1 controls as
// \u00NN; with quotes, also " and \ as \" and \\.
std::string escaped(const std::string &text, bool quotes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = characterLength(text, i);
    if (length > 1) {
      // C1 controls (U+0080 to U+009F) are terminal commands too.
      bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
      if (c1) {
        out += "\\u00";
        out += hex[static_cast<unsigned char>(text[i + 1]) >> 4];
        out += hex[static_cast<unsigned char>(text[i + 1]) & 15];
      } else {
        out.append(text, i, length);
      }
      i += length;
      continue;
    }
    switch (c) {
      case '"':
        out += quotes ? "\\\"" : "\"";
        break;
      case '\\':
        out += quotes ? "\\\\" : "\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += '\t';
        break;
      case 0x1B:
        out += "\\e";
        break;
      default:
        if (c < 0x20 || c == 0x7F || length == 0) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out;
}

// The first bytes of text, at most maxBytes, cut at a character boundary.
std::size_t cutAt(const std::string &text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t at = 0;
  while (at < maxBytes) {
    std::size_t length = characterLength(text, at);
    if (length == 0) length = 1;
    if (at + length > maxBytes) break;
    at += length;
  }
  return at;
}

}  // namespace

std::string hostQuote(const std::string &text) { return "\"" + escaped(text, true) + "\""; }

std::string hostQuoteCut(const std::string &text, std::size_t maxBytes) {
  std::size_t at = cutAt(text, maxBytes);
  if (at == text.size()) return hostQuote(text);
  return hostQuote(text.substr(0, at)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string hostEscapeLine(const std::string &text) { return escaped(text, false); }

std::string hostOutsideText(const std::string &text, std::size_t maxChars) {
  // Bytes that are not UTF-8 read as Latin-1, as hostDisplayText reads them.
  std::string shown = hostDisplayText(text);
  std::string out;
  std::size_t characters = 0, i = 0, n = shown.size();
  while (i < n) {
    if (characters == maxChars) {
      out += "\xE2\x80\xA6";  // an ellipsis: there is more
      break;
    }
    unsigned char c = static_cast<unsigned char>(shown[i]);
    std::size_t length = characterLength(shown, i);
    if (length == 0) length = 1;  // cannot happen after hostDisplayText
    unsigned char next = i + 1 < n ? static_cast<unsigned char>(shown[i + 1]) : 0;
    unsigned char third = i + 2 < n ? static_cast<unsigned char>(shown[i + 2]) : 0;
    if (c < 0x20) {
      // A control character shows as its symbol (U+2400 to U+241F).
      out += "\xE2\x90";
      out += static_cast<char>(0x80 + c);
    } else if (c == 0x7F) {
      out += "\xE2\x90\xA1";  // U+2421, the symbol for delete
    } else if (length == 2 && c == 0xC2 && next < 0xA0) {
      out += "\xEF\xBF\xBD";  // a C1 control: U+FFFD
    } else if (length == 3 && c == 0xE2 &&
               ((next == 0x80 && (third >= 0xAA && third <= 0xAE)) ||
                (next == 0x81 && third >= 0xA6 && third <= 0xA9) ||
                (next == 0x80 && (third == 0xA8 || third == 0xA9)))) {
      // A direction override or isolate, or a line or paragraph
      // separator: it would reorder or break what follows it.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(shown, i, length);
    }
    i += length;
    ++characters;
  }
  return out;
}

std::string hostStringFromCF(CFStringRef string) {
  if (!string) return std::string();
  char *bytes = PlatformStringCopyUTF8(string);
  if (!bytes) return std::string();
  std::string text(bytes);
  free(bytes);
  return text;
}

CFStringRef hostCreateCFString(const std::string &text) {
  return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(text.data()),
                                 static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false);
}

std::string hostDisplayText(const std::string &bytes) {
  if (hostIsUTF8(bytes)) return bytes;
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

bool hostIsUTF8(const std::string &text) {
  std::size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > n) return false;
    unsigned long code = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::size_t hostCountCharacters(const std::string &text) {
  std::size_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string hostConcealedText(const std::string &code) {
  std::string out;
  for (std::size_t i = hostCountCharacters(code); i > 0; --i) out += "\xE2\x80\xA2";
  return out;
}

std::vector<PlatformTicketItem> hostTicketEntries(PMTicketRef ticket) {
  std::vector<PlatformTicketItem> entries(PlatformTicketGetItems(ticket, nullptr, 0));
  entries.resize(PlatformTicketGetItems(ticket, entries.data(), entries.size()));
  return entries;
}

std::vector<HostTicketItem> hostTicketItems(PMTicketRef ticket) {
  std::vector<HostTicketItem> items;
  std::vector<PlatformTicketItem> entries = hostTicketEntries(ticket);
  items.reserve(entries.size());  // never moved: a code leaves no copy behind
  for (const PlatformTicketItem &item : entries) {
    items.emplace_back();
    HostTicketItem &out = items.back();
    out.key = item.key ? item.key : "";
    out.isInteger = item.type == kPlatformTicketItemSInt32;
    out.intValue = item.intValue;
    if (!out.isInteger && item.stringValue) out.text = item.stringValue;
  }
  return items;
}

bool hostTicketKeyConcealed(const HostTicketKey &key, const std::vector<HostTicketItem> &items) {
  if (!key.concealedBy) return false;
  for (const HostTicketItem &item : items) {
    // An item of another type than an integer is no setting to show a code by.
    if (item.key == key.concealedBy) return !(item.isInteger && item.intValue == 0);
  }
  return hostTicketDeciderDefault(key.concealedBy) != 0;
}

std::vector<std::string> hostTicketLines(const std::vector<HostTicketItem> &items) {
  std::vector<std::string> lines;
  lines.reserve(items.size());  // never moved: a code shown leaves no copy behind
  for (const HostTicketItem &item : items) {
    const HostTicketKey *key = hostTicketKey(item.key);
    bool hidden = key && hostTicketKeyConcealed(*key, items);
    std::string value;
    if (hidden) {
      // Whatever type a code was stored as, only its length shows.
      value = hostQuote(hostConcealedText(item.isInteger ? std::to_string(item.intValue) : item.text));
    } else if (item.isInteger) {
      value = std::to_string(item.intValue);
    } else {
      value = hostQuote(item.text);
    }
    lines.push_back("ticket: " + item.key + " = " + value);
    value.resize(value.capacity());
    if (!value.empty()) explicit_bzero(&value[0], value.size());
  }
  return lines;
}

namespace {

// The texts of the bundles whose runs keep them: how many keep each, and
// its texts by key.
struct KeptTexts {
  int keepers = 0;
  std::map<std::string, std::string> texts;
};
std::mutex gKeptTextsLock;
std::map<CFBundleRef, KeptTexts> &keptTexts() {
  static auto *kept = new std::map<CFBundleRef, KeptTexts>;  // never destroyed: texts may be asked for at exit
  return *kept;
}

// The text under key in bundle's strings tables, or key.
std::string lookUpText(CFBundleRef bundle, const char *key) {
  std::string text = key;
  CFStringRef keyString = hostCreateCFString(key);
  if (bundle && keyString) {
    CFStringRef localized = CFBundleCopyLocalizedString(bundle, keyString, keyString, nullptr);
    if (localized) {
      text = hostStringFromCF(localized);
      CFRelease(localized);
    }
  }
  if (keyString) CFRelease(keyString);
  return text;
}

}  // namespace

void hostKeepLocalizedTexts(CFBundleRef bundle) {
  if (!bundle) return;
  std::lock_guard<std::mutex> hold(gKeptTextsLock);
  ++keptTexts()[bundle].keepers;
}

void hostForgetLocalizedTexts(CFBundleRef bundle) {
  std::lock_guard<std::mutex> hold(gKeptTextsLock);
  auto found = keptTexts().find(bundle);
  if (found != keptTexts().end() && --found->second.keepers <= 0) keptTexts().erase(found);
}

std::string hostLocalizedText(CFBundleRef bundle, const char *key, const std::vector<std::string> &args) {
  std::string text;
  bool kept = false;
  if (bundle) {
    std::lock_guard<std::mutex> hold(gKeptTextsLock);
    auto found = keptTexts().find(bundle);
    if (found != keptTexts().end()) {
      kept = true;
      auto known = found->second.texts.find(key);
      if (known != found->second.texts.end())
        text = known->second;
      else
        text = found->second.texts[key] = lookUpText(bundle, key);
    }
  }
  if (!kept) text = lookUpText(bundle, key);
  std::string out;
  std::size_t next = 0, from = 0;
  for (std::size_t at; (at = text.find("%@", from)) != std::string::npos && next < args.size(); from = at + 2)
    out += text.substr(from, at - from) + args[next++];
  return out + text.substr(from);
}
