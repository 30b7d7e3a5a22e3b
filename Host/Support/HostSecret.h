// Host/Support/HostSecret.h - wiping text that held a password or a code typed at
// the prompt, so that no copy outlives its use in the process's memory.
#ifndef HOST_HOSTSECRET_H
#define HOST_HOSTSECRET_H

#include <string.h>

#include <string>
#include <vector>

#include "HostText.h"

// Wipes the whole of the string's storage (its unused room too, which may
// hold an older, longer text) and empties it.  Its room stays, so that what
// is put in next lands there and no copy is left in freed memory.
inline void hostWipe(std::string *text) {
  text->resize(text->capacity());
  if (!text->empty()) explicit_bzero(&(*text)[0], text->size());
  text->clear();
}

// Wipes the texts of ticket items (the codes among them) once used.
inline void hostWipe(std::vector<HostTicketItem> *items) {
  for (HostTicketItem &item : *items) hostWipe(&item.text);
}

#endif
