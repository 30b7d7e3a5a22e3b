// Host/Support/HostMessage.cpp - the host's sentences in English and in the user's
// language.
#include "HostMessage.h"

#include "HostText.h"

std::string HostMessage::english() const { return render(nullptr, false, 0); }

std::string HostMessage::localized(CFBundleRef bundle, std::size_t outsideChars) const {
  return render(bundle, true, outsideChars);
}

std::string hostStatusText(HostStatus status, std::vector<HostMessage> parts) {
  return HostMessage(status, std::move(parts)).english();
}

std::string HostMessage::render(CFBundleRef bundle, bool window, std::size_t outsideChars) const {
  if (!key_) return window ? hostOutsideText(words_, outsideChars) : words_;
  std::vector<std::string> parts;
  parts.reserve(parts_.size());
  for (const HostMessage &part : parts_) parts.push_back(part.render(bundle, window, outsideChars));
  // Without a bundle hostLocalizedText fills the key itself: the English.
  return hostLocalizedText(window ? bundle : nullptr, key_, parts);
}

// K<length>:<key><count>: and the parts, or W<length>:<words>.
std::string HostMessage::serialized() const {
  if (!key_) return "W" + std::to_string(words_.size()) + ":" + words_;
  std::string key = key_;
  std::string bytes = "K" + std::to_string(key.size()) + ":" + key + std::to_string(parts_.size()) + ":";
  for (const HostMessage &part : parts_) bytes += part.serialized();
  return bytes;
}

namespace {

bool readNumber(const std::string &bytes, std::size_t *at, std::size_t *number) {
  std::size_t colon = bytes.find(':', *at);
  if (colon == std::string::npos || colon == *at || colon - *at > 9) return false;
  *number = 0;
  for (std::size_t i = *at; i < colon; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return false;
    *number = *number * 10 + std::size_t(bytes[i] - '0');
  }
  *at = colon + 1;
  return true;
}

}  // namespace

bool HostMessage::parseFrom(const std::string &bytes, std::size_t *at) {
  if (*at >= bytes.size()) return false;
  char tag = bytes[(*at)++];
  std::size_t length = 0;
  if ((tag != 'K' && tag != 'W') || !readNumber(bytes, at, &length) || length > bytes.size() - *at) return false;
  std::string text = bytes.substr(*at, length);
  *at += length;
  if (tag == 'W') {
    *this = HostMessage(std::move(text));
    return true;
  }
  std::size_t count = 0;
  if (!readNumber(bytes, at, &count) || count > bytes.size() - *at) return false;
  std::vector<HostMessage> parts(count);
  for (HostMessage &part : parts)
    if (!part.parseFrom(bytes, at)) return false;
  // The same program on both sides: a key is a pattern of the table.
  // The same program on both sides: a key is a pattern of the table.
  HostStatus status;
  if (!hostStatusOfPattern(text.c_str(), &status)) return false;
  key_ = hostStatusPattern(status);
  status_ = status;
  words_.clear();
  parts_ = std::move(parts);
  return true;
}

bool HostMessage::parse(const std::string &bytes, HostMessage *out) {
  HostMessage message;
  std::size_t at = 0;
  if (!message.parseFrom(bytes, &at) || at != bytes.size()) return false;
  *out = std::move(message);
  return true;
}
