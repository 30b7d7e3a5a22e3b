// Host/Support/HostTicketKeys.h - the Accounting pane's print-settings keys,
// one row each, and everything the host does with them.
//
// The pane writes its choices and codes into the print-settings ticket
// under these keys.  The host reads this table alone to send a job (each
// key under its own name, and a code in its IPP attribute), to release a
// held job with its codes, to conceal codes in its output and in a server's
// words, and to keep the codes typed at print time out of the saved
// settings.  A key the pane gains is one more row here; no other part of
// the host names a key.  (The plug-in keeps its own constants: the host
// never reads its internals.)
#ifndef HOST_HOSTTICKETKEYS_H
#define HOST_HOSTTICKETKEYS_H

#include <cstddef>
#include <string>

// The keys that other rows, or the job, name by role.
#define kHostKeyAccounting "com.orvane.Act.jopt.On"      // the accounting mode: on when above 1
#define kHostKeyPrompt "com.orvane.Act.jopt.Prm"         // not 0: the codes are asked for at print time
#define kHostKeyConcealUser "com.orvane.Act.jopt.CU"     // 0: the user code is shown in the clear
#define kHostKeyConcealAccount "com.orvane.Act.jopt.CA"  // 0: the account code is shown in the clear

enum class HostTicketKeyType { Integer, String };

struct HostTicketKey {
  const char *name;  // the ticket key, and the name of the text attribute it goes as
  HostTicketKeyType type;
  // What the pane takes when the ticket has no item under the key: an
  // integer key's number, a string key's text.
  long integerDefault;
  const char *textDefault;
  // A code: the integer key by which output shows it in the clear, which
  // it does only when the ticket holds that key as the integer 0 (absent,
  // or of another type: concealed).  A code also goes empty with
  // accounting off, and is masked where a server's words quote it.
  // nullptr: not a code, shown as it is.
  const char *concealedBy;
  // The integer key by which the value belongs to the job alone and is
  // never saved: when the job's ticket holds that key as an integer other
  // than 0, or no item under it (its default asks at print time), the
  // saved value stays as it was.  nullptr: saved with the settings.
  const char *jobOnlyBy;
  // The IPP job attribute (syntax name, at most 255 octets) that carries
  // the value besides its own text attribute, with accounting on; nullptr:
  // none.  The value comes from the ticket's item, else the default.
  const char *ippAttribute;
  bool ippWhenEmpty;  // the attribute goes also with an empty value

  bool isCode() const { return concealedBy != nullptr; }
  // The default as the job sends it: the number in decimal, or the text.
  std::string defaultText() const {
    return type == HostTicketKeyType::Integer ? std::to_string(integerDefault) : textDefault;
  }
};

// Every key, in the order a job sends them (and the agent releases a job
// with them).  A key the pane gains is a row here and nothing else.
// clang-format off
inline constexpr HostTicketKey kHostTicketKeys[] = {
    // name                     type                        default concealed by            job-only by     IPP attribute             when empty
    {kHostKeyAccounting,        HostTicketKeyType::Integer, 1, "",  nullptr,                nullptr,        nullptr,                  false},
    {kHostKeyPrompt,            HostTicketKeyType::Integer, 1, "",  nullptr,                nullptr,        nullptr,                  false},
    {kHostKeyConcealUser,       HostTicketKeyType::Integer, 1, "",  nullptr,                nullptr,        nullptr,                  false},
    {kHostKeyConcealAccount,    HostTicketKeyType::Integer, 1, "",  nullptr,                nullptr,        nullptr,                  false},
    {"com.orvane.Act.jopt.AT",  HostTicketKeyType::Integer, 1, "",  nullptr,                nullptr,        nullptr,                  false},
    {"com.orvane.Act.jopt.UID", HostTicketKeyType::String,  0, "",  kHostKeyConcealUser,    kHostKeyPrompt, "job-accounting-user-id", true},
    {"com.orvane.Act.jopt.AID", HostTicketKeyType::String,  0, "",  kHostKeyConcealAccount, kHostKeyPrompt, "job-account-id",         false},
};
// clang-format on
inline constexpr std::size_t kHostTicketKeyCount = sizeof kHostTicketKeys / sizeof kHostTicketKeys[0];

// The row of the key; NULL for a key that is not the pane's.
const HostTicketKey *hostTicketKey(const std::string &name);

// The default of the integer key that decides a rule of another row (its
// concealedBy or jobOnlyBy), from its own row; 1 (the safe side: conceal,
// keep out of the settings) for a key without one.  The rules themselves
// are their readers': hostTicketKeyConcealed (HostText.h) and the
// settings' commit (HostSettings.h).
long hostTicketDeciderDefault(const char *decider);

#endif
