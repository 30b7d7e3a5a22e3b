// AccountingContext.cpp - the globals that go with the context records.
#include "AccountingContext.h"

AccountingContextPtr gContext = nullptr;
int gMaxChars = 0;
