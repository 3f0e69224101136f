/*
 * Walks the UTF-8 bytes of an absolute path, copying those KeptAsIs accepts and writing each other
 * byte as a percent sign and two hex digits.
 */
#include "edge/file_address.h"

#include <string>

namespace {

bool KeptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

String FileAddress(const String& AFile) {
  // The empty test comes first because front() needs at least one character.
  if (AFile.empty() || AFile.front() != u'/') return AFile;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string address = "file://";
  for (const unsigned char c : runtime::ToUtf8(AFile)) {
    if (KeptAsIs(c)) {
      address += static_cast<char>(c);
    } else {
      address += '%';
      // High half first: a space, byte 0x20, becomes %20, and é, bytes C3 A9, becomes %C3%A9.
      address += kHex[c >> 4];
      address += kHex[c & 0x0F];
    }
  }
  return runtime::FromUtf8(address);
}
