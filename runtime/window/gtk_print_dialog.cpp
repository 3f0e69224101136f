// GTK's print dialog for a PDF. What the user picks (printer, copies, pages,
// paper) goes with the document to GTK's print job, which hands it to the
// printing service; printing to a file is one of the dialog's printers.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/window/gtk_internal.h"

#include <glib/gstdio.h>
#include <gtk/gtkunixprint.h>

namespace runtime::gtk {

namespace {

// The job's document: a private temporary file, gone once the job is sent.
struct SentJob {
  std::string path;
};

void OnJobSent(GtkPrintJob*, gpointer data, const GError* error) {
  if (error) std::fprintf(stderr, "vuv-runtime: printing failed: %s\n", error->message);
  auto* job = static_cast<SentJob*>(data);
  g_unlink(job->path.c_str());
}

void ForgetJob(gpointer data) { delete static_cast<SentJob*>(data); }

}  // namespace

bool RunPrintDialog(GtkWidget* ownerWindow, const String& title, const std::string& pdf) {
  const std::string name = title.empty() ? std::string("Document") : ToUtf8(title);
  GtkWidget* dialog = gtk_print_unix_dialog_new(name.c_str(), ownerWindow ? GTK_WINDOW(ownerWindow) : nullptr);
  g_object_ref(dialog);  // the owner may go while it is up, taking the dialog along
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  auto* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_embed_page_setup(chooser, TRUE);
  // The document is a PDF already: the service lays out copies, pages and
  // sheets.
  gtk_print_unix_dialog_set_manual_capabilities(
      chooser, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_COPIES |
                                    GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_PAGE_SET |
                                    GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_REVERSE));
  const gint response = RunModal(dialog);
  bool printed = false;
  GtkPrinter* printer = response == GTK_RESPONSE_OK ? gtk_print_unix_dialog_get_selected_printer(chooser) : nullptr;
  if (printer) {
    gchar* path = nullptr;
    GError* error = nullptr;
    const gint fd = g_file_open_tmp("vuv-print-XXXXXX.pdf", &path, &error);
    if (fd >= 0) {
      const bool written = write(fd, pdf.data(), pdf.size()) == static_cast<ssize_t>(pdf.size());
      close(fd);
      GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(chooser);
      GtkPrintJob* job =
          written ? gtk_print_job_new(name.c_str(), printer, settings, gtk_print_unix_dialog_get_page_setup(chooser))
                  : nullptr;
      g_object_unref(settings);
      if (job && gtk_print_job_set_source_file(job, path, &error)) {
        gtk_print_job_send(job, OnJobSent, new SentJob{path}, ForgetJob);
        printed = true;
      } else {
        g_unlink(path);
      }
      if (job) g_object_unref(job);
    }
    if (error) {
      std::fprintf(stderr, "vuv-runtime: printing failed: %s\n", error->message);
      g_error_free(error);
    }
    g_free(path);
  }
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return printed;
}

}  // namespace runtime::gtk
