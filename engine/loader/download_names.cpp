/*
 * Takes a raw file name out of a Content-Disposition value or an address, cuts a suggested name
 * down to a plain one, and finds a path that is still free. The extracting functions return what
 * the server sent, slashes and control bytes included, so their result has to pass through
 * SanitizeFileName before UniquePathIn joins it to a folder. A free path is only a snapshot of the
 * file system, so whoever creates the file must still refuse a taken name.
 */
#include "engine/loader/download_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/loader/plain_text.h"

namespace engine::loader {

namespace {

// The parameters of a header value: `name=value` or `name="quoted"`, split
// at semicolons outside quotes.
std::string ParameterOf(const std::string& header, const std::string& wanted) {
  // Starting at the first semicolon skips the leading type. Names are lower-cased before
  // comparing, so `wanted` must be lower case.
  std::size_t i = header.find(';');
  while (i != std::string::npos && i < header.size()) {
    ++i;
    const std::size_t equals = header.find('=', i);
    if (equals == std::string::npos) return {};
    const std::string name = Lower(Trim(std::string_view(header).substr(i, equals - i)));
    std::size_t j = equals + 1;
    while (j < header.size() && header[j] == ' ') ++j;
    std::string value;
    if (j < header.size() && header[j] == '"') {
      for (++j; j < header.size() && header[j] != '"'; ++j) {
        // A backslash takes the next character as it is, so an escaped quote does not end the
        // value.
        if (header[j] == '\\' && j + 1 < header.size()) ++j;
        value.push_back(header[j]);
      }
      i = header.find(';', j);
    } else {
      const std::size_t end = header.find(';', j);
      value = Trim(std::string_view(header).substr(j, end == std::string::npos ? std::string::npos : end - j));
      i = end;
    }
    if (name == wanted) return value;
  }
  return {};
}

// lstat does not follow links, so a link whose target is gone still counts as a taken name.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string SanitizeFileName(const std::string& suggested) {
  // Only the last part of anything that looks like a path, with either slash.
  std::string name = suggested;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string clean;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) continue;
    clean.push_back(c);
  }
  // No hidden files, no "." or "..", nothing a shell or a file manager trims.
  while (!clean.empty() && (clean.front() == '.' || clean.front() == ' ')) clean.erase(clean.begin());
  while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) clean.pop_back();
  constexpr std::size_t kLongest = 200;
  if (clean.size() > kLongest) {
    // clean[200] is the first byte dropped; while it continues a character the cut moves back. A
    // three-byte character at 199 to 201 gives a cut at 199.
    std::size_t cut = kLongest;
    while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80) --cut;
    clean.resize(cut);
  }
  return clean.empty() ? std::string("download") : clean;
}

std::string FileNameFromDisposition(const std::string& disposition) {
  const std::string extended = ParameterOf(disposition, "filename*");
  const std::size_t quote = extended.find("''");
  if (quote != std::string::npos) return *PercentDecoded(extended.substr(quote + 2), BadEscape::Keep);
  return ParameterOf(disposition, "filename");
}

bool IsAttachment(const std::string& disposition) {
  return Lower(Trim(disposition.substr(0, disposition.find(';')))) == "attachment";
}

std::string FileNameFromUrl(const std::string& url) {
  std::string_view path = url;
  if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    const std::size_t slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  const std::size_t last = path.find_last_of('/');
  if (last != std::string_view::npos) path.remove_prefix(last + 1);
  // Decoded after the split, so an escaped slash (%2F) cannot shift where the last part begins,
  // but it can appear in the result.
  return *PercentDecoded(path, BadEscape::Keep);
}

std::string UniquePathIn(const std::string& folder, const std::string& name) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // Only the last dot starts the extension: "a.tar.gz" becomes "a.tar (1).gz". A name whose only
  // dot leads it has none.
  const std::size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  std::string candidate = base + name;
  // The search ends at "(9999)", and that last candidate is returned unchecked.
  for (int n = 1; (Exists(candidate) || Exists(PartialPathOf(candidate))) && n < 10000; ++n) {
    candidate = base + stem + " (" + std::to_string(n) + ")" + extension;
  }
  return candidate;
}

std::string PartialPathOf(const std::string& target) { return target + ".vuvpart"; }

}  // namespace engine::loader
