/*
 * ppd_fetch_all.c - the yardstick of many_bench's cold printers listing:
 * what a client that fetches and parses every queue's PPD with libcups
 * costs.  On one connection to the server libcups is pointed at
 * (CUPS_SERVER): cupsGetDests2, then for each destination cupsGetPPD3 into
 * a temporary file, ppdOpenFile, ppdFindAttr of Manufacturer, ppdClose and
 * the file removed.  A queue without a PPD (a raw queue) counts as listed.
 *
 *   ppd_fetch_all       prints the number of destinations; exit status 0
 *                       when every PPD fetched parsed, 1 otherwise
 */
#include <cups/cups.h>
#include <cups/ppd.h>
#include <stdio.h>
#include <unistd.h>

/* libcups marks its PPD calls deprecated; they are what is measured. */
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

int main(void) {
  http_t *http = httpConnect2(cupsServer(), ippPort(), NULL, AF_UNSPEC, cupsEncryption(), 1, 30000, NULL);
  if (http == NULL) {
    fprintf(stderr, "ppd_fetch_all: cannot reach %s\n", cupsServer());
    return 1;
  }
  cups_dest_t *dests = NULL;
  int count = cupsGetDests2(http, &dests);
  int failed = 0;
  for (int i = 0; i < count; i++) {
    char name[1024] = "";
    time_t modified = 0;
    http_status_t status = cupsGetPPD3(http, dests[i].name, &modified, name, sizeof(name));
    if (status == HTTP_STATUS_NOT_FOUND) continue;
    if (status != HTTP_STATUS_OK) {
      failed = 1;
      continue;
    }
    ppd_file_t *ppd = ppdOpenFile(name);
    if (ppd == NULL || ppdFindAttr(ppd, "Manufacturer", NULL) == NULL) failed = 1;
    if (ppd != NULL) ppdClose(ppd);
    unlink(name);
  }
  cupsFreeDests(count, dests);
  httpClose(http);
  printf("%d\n", count);
  return failed || count == 0;
}
