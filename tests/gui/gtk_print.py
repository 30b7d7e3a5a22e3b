#!/usr/bin/python3
"""Prints one page to a queue as a GTK 3 application does, with no dialog.

    gtk_print.py QUEUE TITLE

A Gtk.PrintOperation with the action PRINT, the printer named in its print
settings and TITLE as the job's name; draw-page writes a line of text.
GTK's CUPS backend sends the page as PDF to the server of CUPS_SERVER and
then follows the job there.  Prints "gtk_print: sent (STATUS)" and exits 0
once GTK reports the job waiting on the server (pending, as on a queue that
holds it), printing, or finished; exits 1 when GTK reports it aborted, the
operation fails or nothing is heard within 60 seconds, 2 on bad arguments,
3 when GTK cannot open the display.

GTK 3 says "finished" also for a job that the server refused (a format it
cannot print, a queue that rejects jobs), since it then has no job to
follow: a caller reads the job back from the server.  Run it with Debian's
own Python (/usr/bin/python3), for which python3-gi is built.
"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_foreign("cairo")  # draw-page's Cairo context, from python3-gi-cairo
from gi.repository import GLib, Gtk  # noqa: E402

SENT = (Gtk.PrintStatus.PENDING, Gtk.PrintStatus.PENDING_ISSUE, Gtk.PrintStatus.PRINTING,
        Gtk.PrintStatus.FINISHED)


def main(argv):
    if len(argv) != 3:
        print("usage: gtk_print.py QUEUE TITLE", file=sys.stderr)
        return 2
    queue, title = argv[1], argv[2]
    ok, _ = Gtk.init_check(None)
    if not ok:
        print("gtk_print: GTK cannot open the display", file=sys.stderr)
        return 3

    settings = Gtk.PrintSettings()
    settings.set_printer(queue)
    op = Gtk.PrintOperation()
    op.set_print_settings(settings)
    op.set_job_name(title)
    op.set_n_pages(1)
    op.set_unit(Gtk.Unit.POINTS)
    # GTK then asks the server for the job's state after sending it, and
    # says "pending" for a job the queue holds.
    op.set_track_print_status(True)
    op.set_allow_async(True)

    def draw_page(_op, context, _page):
        cr = context.get_cairo_context()
        cr.set_source_rgb(0, 0, 0)
        cr.set_font_size(14)
        cr.move_to(72, 72)
        cr.show_text("A page from a GTK application")

    loop = GLib.MainLoop()
    outcome = {"status": None, "error": None}

    def status_changed(operation):
        status = operation.get_status()
        if status in SENT:
            outcome["status"] = status
            loop.quit()
        elif status == Gtk.PrintStatus.FINISHED_ABORTED:
            outcome["error"] = "GTK reports the job aborted"
            loop.quit()

    def done(_operation, result):
        if result in (Gtk.PrintOperationResult.ERROR, Gtk.PrintOperationResult.CANCEL):
            outcome["error"] = "the print operation ended with %s" % result.value_nick
            loop.quit()

    def give_up():
        outcome["error"] = "GTK said nothing of the job within 60 seconds"
        loop.quit()
        return False

    op.connect("draw-page", draw_page)
    op.connect("status-changed", status_changed)
    op.connect("done", done)
    GLib.timeout_add_seconds(60, give_up)
    try:
        result = op.run(Gtk.PrintOperationAction.PRINT, None)
    except GLib.Error as e:
        print("gtk_print: %s" % e.message, file=sys.stderr)
        return 1
    if result == Gtk.PrintOperationResult.ERROR:
        print("gtk_print: the print operation failed", file=sys.stderr)
        return 1
    if outcome["status"] is None and outcome["error"] is None:
        loop.run()
    if outcome["error"]:
        print("gtk_print: %s" % outcome["error"], file=sys.stderr)
        return 1
    print("gtk_print: sent (%s)" % outcome["status"].value_nick)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
