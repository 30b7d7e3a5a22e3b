// Host/Support/HostTicketKeys.h - the seven print-settings keys of the Accounting
// pane, which the host reads to send a job, to conceal codes and to keep
// the codes typed at print time out of the saved settings.
#ifndef HOST_HOSTTICKETKEYS_H
#define HOST_HOSTTICKETKEYS_H

#define kHostKeyAccounting "com.orvane.Act.jopt.On"      // integer: 1 off, 2 Tallybox, 3 general accounting
#define kHostKeyPrompt "com.orvane.Act.jopt.Prm"         // integer: 1 ask for the codes at print time, 0 default codes
#define kHostKeyConcealUser "com.orvane.Act.jopt.CU"     // integer: conceal the user code
#define kHostKeyConcealAccount "com.orvane.Act.jopt.CA"  // integer: conceal the account code
#define kHostKeyAccountType "com.orvane.Act.jopt.AT"     // integer: 1 user ID only, 2 or 3 user and account ID
#define kHostKeyUserCode "com.orvane.Act.jopt.UID"       // string: the job's user code
#define kHostKeyAccountCode "com.orvane.Act.jopt.AID"    // string: the job's account code

#endif
