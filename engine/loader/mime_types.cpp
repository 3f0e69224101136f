/*
 * Maps a file name to a media type by looking up the lower-cased text after its last dot in a
 * fixed table. The table is scanned from the top on each call, and its keys are lower case without
 * the dot; a new entry must follow that form to be found. The array's stated length must match its
 * entries, since a larger one would leave empty pairs at the end that a name ending in a dot would
 * match.
 */
#include "engine/loader/mime_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace engine::loader {

namespace {

// The types browsers treat specially (documents, scripts, styles, media,
// fonts) and common downloads. Text types carry their character set, as
// pages saved to disk are almost always UTF-8.
constexpr std::array<std::pair<std::string_view, std::string_view>, 44> kTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"xhtml", "application/xhtml+xml"},
    {"css", "text/css; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"txt", "text/plain; charset=utf-8"},
    {"csv", "text/csv; charset=utf-8"},
    {"xml", "application/xml"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"webm", "video/webm"},
    {"ogv", "video/ogg"},
    {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},
    {"ogg", "audio/ogg"},
    {"oga", "audio/ogg"},
    {"opus", "audio/ogg"},
    {"wav", "audio/wav"},
    {"flac", "audio/flac"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"tar", "application/x-tar"},
    {"md", "text/markdown; charset=utf-8"},
    {"vtt", "text/vtt; charset=utf-8"},
    {"webmanifest", "application/manifest+json"},
    {"bin", "application/octet-stream"},
}};

}  // namespace

std::string MimeTypeOf(std::string_view fileName) {
  // Directories go first, so that a dot in one is not taken for the extension's: "v1.2/readme" has
  // no extension.
  const std::size_t slash = fileName.find_last_of('/');
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const std::size_t dot = fileName.find_last_of('.');
  // A dot in first place starts a hidden file's name, not an extension: ".html" gets the fallback.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  // "a.tar.gz" gives "gz"; "name." gives an empty extension, which matches no entry.
  std::string extension(fileName.substr(dot + 1));
  // The unsigned char parameter matters: tolower is undefined for negative values, which plain
  // char can hold for bytes above 127.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes) {
    if (known == extension) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace engine::loader
