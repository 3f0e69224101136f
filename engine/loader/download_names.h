#pragma once
// Names of downloaded files. A name the server or the page suggests is
// outside input: it is reduced to a plain file name before it meets the file
// system, and a download never takes the place of a file that exists.

#include <string>

namespace engine::loader {

// `suggested` reduced to a plain file name: its last path part only, without
// control characters, leading dots or trailing dots and blanks, at most 200
// bytes (a whole UTF-8 character at the cut); "download" when nothing is left.
std::string SanitizeFileName(const std::string& suggested);

// The file name a Content-Disposition value gives (filename*=UTF-8''... before
// filename=...), raw; empty for none.
std::string FileNameFromDisposition(const std::string& disposition);
// Whether a Content-Disposition value asks for the response to be saved.
bool IsAttachment(const std::string& disposition);

// The last part of the address's path, percent-decoded, raw; empty for none.
std::string FileNameFromUrl(const std::string& url);

// `folder`/`name`, or the first of "name (1).ext", "name (2).ext"... that
// neither exists nor has its partial file beside it.
std::string UniquePathIn(const std::string& folder, const std::string& name);

// The partial file written beside `target` until the download completes.
std::string PartialPathOf(const std::string& target);

}  // namespace engine::loader
