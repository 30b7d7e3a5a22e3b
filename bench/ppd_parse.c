/*
 * ppd_parse.c - what a process that only reads a PPD with libcups costs:
 * ppdOpenFile, ppdFindAttr of Manufacturer, ppdClose, and the end.  The
 * yardstick of process_bench's HeadlessHost.
 *
 *   ppd_parse FILE      exit status 0 when FILE parsed, 1 when it did not
 */
#include <cups/ppd.h>
#include <stdio.h>

/* libcups marks its PPD reader deprecated; it is what is measured. */
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("usage: ppd_parse FILE\n", stderr);
    return 2;
  }
  ppd_file_t *ppd = ppdOpenFile(argv[1]);
  if (ppd == NULL) return 1;
  ppd_attr_t *maker = ppdFindAttr(ppd, "Manufacturer", NULL);
  int status = maker != NULL && maker->value != NULL ? 0 : 1;
  ppdClose(ppd);
  return status;
}
