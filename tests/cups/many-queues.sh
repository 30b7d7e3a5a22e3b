# Sourced by spooler.sh for --queues N: the scheduler's printers.conf and
# ppd/ folder written before it starts, as the scheduler itself keeps them,
# instead of N lpadmin runs.
#
#   many_queues N DIR
#
# writes DIR/conf/printers.conf and DIR/conf/ppd/*.ppd for N queues: the
# queue "Office" (the default destination) and N - 1 queues Floor-0001,
# Floor-0002, ...; every 25th Floor queue is another maker's (Kestrel,
# Pellham and Tarrow in turn), the rest Orvane's.  The PPDs are the host's
# example printers (Host/Resources/Orvane.ppd, OtherMaker.ppd, the latter
# with its maker renamed for Pellham and Tarrow): PostScript printers
# without filters of their own, so a job goes through the system's pstops
# to the queue's device, the file DIR/out/QUEUE.  (A cupsFilter2 line in
# every PPD would cost the scheduler's start three times as much: 13 s
# instead of 4 s for 1,000 queues with CUPS 2.4.2, which adds a MIME type
# and its filters for each such queue.)  Only shell built-ins run in the
# loop over the queues.
many_queues() {
  local count=$1 dir=$2
  local resources
  resources=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../Host/Resources" && pwd) || return 1
  mkdir -p "$dir/conf/ppd" || return 1
  local -A ppd model
  ppd[Orvane]=$(< "$resources/Orvane.ppd") || return 1
  ppd[Kestrel]=$(< "$resources/OtherMaker.ppd") || return 1
  local maker
  for maker in Pellham Tarrow; do
    ppd[$maker]=${ppd[Kestrel]//Kestrel/$maker}
  done
  for maker in Orvane Kestrel Pellham Tarrow; do
    [[ ${ppd[$maker]} =~ \*NickName:\ \"([^\"]*)\" ]] || return 1
    model[$maker]=${BASH_REMATCH[1]}
  done
  local others=(Kestrel Pellham Tarrow) i name
  {
    echo "# Written by tests/cups/many-queues.sh"
    for ((i = 0; i < count; i++)); do
      if ((i == 0)); then
        name=Office maker=Orvane
        echo "<DefaultPrinter $name>"
      else
        printf -v name 'Floor-%04d' "$i"
        maker=Orvane
        ((i % 25 != 0)) || maker=${others[$(((i / 25 - 1) % 3))]}
        echo "<Printer $name>"
      fi
      printf '%s\n' "${ppd[$maker]}" > "$dir/conf/ppd/$name.ppd" || return 1
      printf '%s\n' "PrinterId $((i + 1))" "Info $name" "Location Floor $((i / 50))" \
        "MakeModel ${model[$maker]}" "DeviceURI file://$dir/out/$name" "State Idle" "StateTime 0" \
        "Accepting Yes" "Shared No" "JobSheets none none" "QuotaPeriod 0" "PageLimit 0" "KLimit 0" \
        "OpPolicy default" "ErrorPolicy abort-job"
      if ((i == 0)); then echo "</DefaultPrinter>"; else echo "</Printer>"; fi
    done
  } > "$dir/conf/printers.conf"
}
