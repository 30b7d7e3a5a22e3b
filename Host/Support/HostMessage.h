// Host/Support/HostMessage.h - a sentence of the host's for a person, kept as its
// English pattern and its parts, so that a window can say it in the user's
// language while standard error says it in English.
#ifndef HOST_HOSTMESSAGE_H
#define HOST_HOSTMESSAGE_H

#include <cstddef>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "HostStatus.h"

class HostMessage {
public:
  HostMessage() = default;
  // The host's own words: the sentence of status (HostStatus.h), whose
  // English pattern is also its key in the host's strings table; each "%@"
  // in it stands for the next of parts.  A name, a path or the words of a
  // print server are std::string, and go in as words from outside.
  HostMessage(HostStatus status, std::vector<HostMessage> parts = {})
      : key_(hostStatusPattern(status)), status_(status), parts_(std::move(parts)) {}
  // A text is no status: a C string goes in as std::string, words from
  // outside, and a sentence of the host's is made from its status.
  HostMessage(const char *) = delete;
  // Words the host did not write, or does not translate (a print server's
  // words, a system error, a queue's name, a path): shown as they are.
  HostMessage(std::string words) : words_(std::move(words)) {}

  bool empty() const { return key_ == nullptr && words_.empty(); }

  // The status of a sentence of the host's; HostStatus::Count for words
  // from outside and for no message.
  HostStatus status() const { return key_ ? status_ : HostStatus::Count; }

  // The one English line, for standard error and script mode.
  std::string english() const;

  // The sentence in the user's language from bundle's strings table (the
  // English where it has none), every part from outside through
  // hostOutsideText (cut after outsideChars characters): for a window.
  std::string localized(CFBundleRef bundle, std::size_t outsideChars) const;

  // The message as bytes for another process of the host (the child that
  // compiles a PPD), and back; parse() gives false for bytes that are not one.
  std::string serialized() const;
  static bool parse(const std::string &bytes, HostMessage *out);

private:
  bool parseFrom(const std::string &bytes, std::size_t *at);
  std::string render(CFBundleRef bundle, bool window, std::size_t outsideChars) const;

  const char *key_ = nullptr;
  HostStatus status_ = HostStatus::Count;
  std::string words_;
  std::vector<HostMessage> parts_;
};

// The English line of status with its parts: for an error that is a
// std::string.
std::string hostStatusText(HostStatus status, std::vector<HostMessage> parts = {});

#endif
