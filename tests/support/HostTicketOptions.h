/*
 * HostTicketOptions.h - settings items as the host's --ticket options give
 * them, for the tests that start the host with a ticket or apply options to
 * one.  Header only: it needs the host's headers, which only the programs
 * linking the host's own pieces see.
 */
#ifndef TESTS_SUPPORT_HOST_TICKET_OPTIONS_H
#define TESTS_SUPPORT_HOST_TICKET_OPTIONS_H

#include "HostOptions.h"

/* A number item. */
inline HostTicketOption intOption(const char *key, SInt32 value) {
  HostTicketOption option;
  option.key = key;
  option.isInteger = true;
  option.intValue = value;
  return option;
}

/* A string item. */
inline HostTicketOption textOption(const char *key, const char *text) {
  HostTicketOption option;
  option.key = key;
  option.text = text;
  return option;
}

#endif
