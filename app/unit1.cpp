// The main window; filled in with the form.
