/*
 * HostTicketHolder.h - a print-settings ticket holding the given items as
 * the command line gives them (hostApplyTicketOptions), released with the
 * holder: for the host's tests.
 */
#ifndef TESTS_SUPPORT_HOSTTICKETHOLDER_H
#define TESTS_SUPPORT_HOSTTICKETHOLDER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostSettings.h"
#include "PMPrinting.h"

class Ticket {
public:
  explicit Ticket(const std::vector<HostTicketOption> &items) {
    std::string error;
    EXPECT_EQ(PlatformTicketCreate(&ticket_), noErr);
    EXPECT_TRUE(hostApplyTicketOptions(ticket_, items, &error)) << error;
  }
  ~Ticket() { PlatformTicketRelease(ticket_); }
  Ticket(const Ticket &) = delete;
  Ticket &operator=(const Ticket &) = delete;
  operator PMTicketRef() const { return ticket_; }

private:
  PMTicketRef ticket_ = 0;
};

#endif
