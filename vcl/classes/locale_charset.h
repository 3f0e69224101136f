#pragma once
// Text in the character set of the user's locale (LC_CTYPE from the
// environment), where a Windows program would use its ANSI code page.

#include <string>
#include <string_view>

// The text's bytes in the locale's character set; characters the set cannot
// hold become '?'. UTF-8 when the locale names no usable set.
std::string ToLocaleCharset(std::u16string_view text);
// The name of that character set ("UTF-8", "ISO-8859-1", ...).
std::string LocaleCharsetName();
