/*
 * gtk_print_dialog.c - a yardstick of many_bench: GTK's own Print dialog
 * (GtkPrintUnixDialog) in a small program, shown at once and kept until it
 * is closed.  It asks the print server that libcups is pointed at
 * (CUPS_SERVER, as print-dialog does) and lists the server's queues
 * asynchronously, after the window is up; many_bench times it from exec to
 * the window's map, as it times print-dialog's window.
 */
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *dialog = gtk_print_unix_dialog_new("Print", NULL);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_main_quit), NULL);
  gtk_window_move(GTK_WINDOW(dialog), 40, 40);
  gtk_widget_show(dialog);
  gtk_main();
  return 0;
}
