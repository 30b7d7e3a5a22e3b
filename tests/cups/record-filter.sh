#!/bin/sh
# A filter that records what the scheduler hands it: argv[5], the options
# string, in RECORDS/job-ID.options and a few of its environment variables
# in RECORDS/job-ID.env; then it passes the document on unchanged.
records=@RECORDS@
printf '%s' "$5" > "$records/job-$1.tmp" && mv "$records/job-$1.tmp" "$records/job-$1.options"
printf 'PRINTER=%s\nCUPS_SERVER=%s\nCONTENT_TYPE=%s\n' "$PRINTER" "$CUPS_SERVER" "$CONTENT_TYPE" \
  > "$records/job-$1.env"
if [ -n "$6" ]; then exec cat "$6"; else exec cat; fi
