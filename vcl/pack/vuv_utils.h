#pragma once
// The UI pack's small helpers.

#include "runtime/text/ustring.h"

class TVuvUtils {
 public:
  // The path with one trailing folder separator (the platform's "backslash";
  // '/' here); an empty path stays empty.
  static String AddTrailingBackslash(const String& APath);
  // The user's temporary folder, with a trailing separator.
  static String GetTempDirectory();
  // A modal information message with one OK button.
  static void ShowInformationMessage(const String& AMessage);
};
