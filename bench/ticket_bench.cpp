// Listing a ticket of N items (the host's ticket lines) and saving a
// printer's settings of N items: both grow linearly with N.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "HostSettings.h"
#include "HostText.h"
#include "PMPrinting.h"

namespace {

PMTicketRef ticketOf(long items) {
  PMTicketRef ticket = 0;
  PlatformTicketCreate(&ticket);
  for (long i = 0; i < items; ++i) {
    CFStringRef key = hostCreateCFString("key." + std::to_string(i));
    PMTicketSetCString(ticket, CFSTR(kHostTicketClient), key, "a value", false);
    CFRelease(key);
  }
  return ticket;
}

void TicketLines(benchmark::State &state) {
  PMTicketRef ticket = ticketOf(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(hostTicketLines(hostTicketItems(ticket)));
  state.SetComplexityN(state.range(0));
  PlatformTicketRelease(ticket);
}

}  // namespace

BENCHMARK(TicketLines)
    ->RangeMultiplier(4)
    ->Range(1250, 20000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
