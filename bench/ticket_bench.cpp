// Listing a ticket of N items (the host's ticket lines), and the settings
// file of N printers loaded and one printer's settings saved into it (the
// whole file read again, merged and written): both grow linearly with N.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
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

// A settings file of `printers` entries, each the pane's seven items with
// codes of their longest, as the host writes it.
void writeSettingsFile(const std::string &path, long printers) {
  auto item = [](const std::string &key, const std::string &type, const std::string &value) {
    return "<key>" + key +
           "</key><dict><key>Client</key><string>" kHostTicketClient
           "</string><key>Locked</key><false/><key>Type</key><string>" +
           type + "</string><key>Value</key>" + value + "</dict>";
  };
  auto integer = [&](const char *key, int value) {
    return item(key, "Integer", "<integer>" + std::to_string(value) + "</integer>");
  };
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>FormatVersion</key>"
         "<integer>2</integer><key>Printers</key><dict>";
  for (long i = 0; i < printers; ++i) {
    std::string user = "user" + std::to_string(i), account = "account" + std::to_string(i);
    user.resize(64, 'x');
    account.resize(64, 'x');
    out << "<key>Printer-" << i << "</key><dict>" << integer("com.orvane.Act.jopt.On", 3)
        << integer("com.orvane.Act.jopt.Prm", 0) << integer("com.orvane.Act.jopt.CU", 0)
        << integer("com.orvane.Act.jopt.CA", 0) << integer("com.orvane.Act.jopt.AT", 2)
        << item("com.orvane.Act.jopt.UID", "String", "<string>" + user + "</string>")
        << item("com.orvane.Act.jopt.AID", "String", "<string>" + account + "</string>") << "</dict>";
  }
  out << "</dict></dict></plist>\n";
}

// One run's work on the settings of N printers: the file loaded at the
// start, then a print's save of one printer.
void SettingsLoadSave(benchmark::State &state) {
  char folder[] = "/tmp/settings_bench.XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string path = std::string(folder) + "/settings.plist";
  writeSettingsFile(path, state.range(0));
  PMTicketRef job = ticketOf(7);
  std::string error;
  for (auto _ : state) {
    HostSettings settings;
    if (!settings.load(path, false, {}, &error) || !settings.commit("Printer-0", job, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetComplexityN(state.range(0));
  PlatformTicketRelease(job);
  for (const char *name : {"/settings.plist", "/settings.plist.lock"})
    std::remove((folder + std::string(name)).c_str());
  rmdir(folder);
}

}  // namespace

BENCHMARK(SettingsLoadSave)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

BENCHMARK(TicketLines)
    ->RangeMultiplier(4)
    ->Range(1250, 20000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
