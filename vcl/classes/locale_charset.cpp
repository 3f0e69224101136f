/*
 * Turns UTF-16 text into UTF-8 and then, through iconv, into the character set named by the
 * environment's locale. The UTF-8 bytes are returned as they are when that set is UTF-8 or iconv
 * has no converter for it.
 */
#include "vcl/classes/locale_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>

#include "runtime/text/ustring.h"

std::string LocaleCharsetName() {
  // The environment's locale, without changing the program's own.
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "UTF-8";
  // Copied into a string because the returned pointer may not outlive the locale freed next.
  std::string name = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return name.empty() ? std::string("UTF-8") : name;
}

std::string ToLocaleCharset(std::u16string_view text) {
  const std::string utf8 = runtime::ToUtf8(text);
  const std::string charset = LocaleCharsetName();
  if (charset == "UTF-8" || charset == "utf8") return utf8;
  iconv_t converter = iconv_open(charset.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out;
  char buffer[4096];
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  while (inLeft > 0) {
    char* next = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(converter, &in, &inLeft, &next, &outLeft);
    // Output made before an error is kept, so this comes before the test. E2BIG only means the
    // buffer is full: iconv has advanced the input, and the next round goes on from there.
    out.append(buffer, static_cast<std::size_t>(next - buffer));
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // A character the set cannot hold (or broken input): skip the whole
      // UTF-8 sequence and stand a '?' in for it.
      out.push_back('?');
      // For ISO-8859-1 a euro sign is the three bytes E2 82 AC: skip grows from 1 to 3 and a
      // single '?' is written.
      std::size_t skip = 1;
      while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
      in += skip;
      inLeft -= skip;
    }
  }
  iconv_close(converter);
  return out;
}
