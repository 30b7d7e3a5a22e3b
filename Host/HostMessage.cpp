// Host/HostMessage.cpp - the host's sentences in English and in the user's
// language.
#include "HostMessage.h"

#include "HostText.h"

std::string HostMessage::english() const { return render(nullptr, false, 0); }

std::string HostMessage::localized(CFBundleRef bundle, std::size_t outsideChars) const {
  return render(bundle, true, outsideChars);
}

std::string HostMessage::render(CFBundleRef bundle, bool window, std::size_t outsideChars) const {
  if (!key_) return window ? hostOutsideText(words_, outsideChars) : words_;
  std::vector<std::string> parts;
  parts.reserve(parts_.size());
  for (const HostMessage &part : parts_) parts.push_back(part.render(bundle, window, outsideChars));
  // Without a bundle hostLocalizedText fills the key itself: the English.
  return hostLocalizedText(window ? bundle : nullptr, key_, parts);
}
