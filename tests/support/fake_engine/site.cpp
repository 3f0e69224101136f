/*
 * Decides what a navigation finds at its address and does the small parsing around it, of a markup
 * title and of an address's scheme. Load only reads State, so the same address can give another
 * result once the test changes the site. HtmlTitle scans the text without building a document,
 * ignoring ASCII case in the tag name and leaving character references undecoded.
 */
#include "tests/support/fake_engine/site.h"

#include <algorithm>
#include <cctype>

namespace fake_engine {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from) {
  // from is clamped to the length, so a start past the end finds nothing instead of forming an
  // invalid iterator.
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                        what.begin(), what.end(), [](char a, char b) { return Lower(a) == Lower(b); });
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

}  // namespace

LoadResult Load(const State& state, const std::string& uri) {
  LoadResult result;
  // Comes first, so about:blank loads even in site mode, whether described or not.
  if (uri == "about:blank" || !state.siteMode) {
    result.title = uri;
    return result;
  }
  // Refusal wins over a page described at the same address.
  if (state.refused.contains(uri)) {
    result.ok = false;
    result.status = COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
    return result;
  }
  auto page = state.pages.find(uri);
  if (page == state.pages.end()) {
    result.ok = false;
    result.status = COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED;
    return result;
  }
  // A page without a title shows its address as the title.
  result.title = page->second.title.empty() ? uri : page->second.title;
  result.childFrames = page->second.childFrames;
  return result;
}

std::string HtmlTitle(std::string_view html) {
  std::size_t open = FindNoCase(html, "<title", 0);
  // "<titles>" is another element.
  while (open != std::string_view::npos && open + 6 < html.size() && html[open + 6] != '>' &&
         !IsSpace(html[open + 6])) {
    open = FindNoCase(html, "<title", open + 6);
  }
  if (open == std::string_view::npos) return {};
  const std::size_t start = html.find('>', open);
  if (start == std::string_view::npos) return {};
  const std::size_t end = FindNoCase(html, "</title", start + 1);
  const std::string_view text = html.substr(start + 1, end == std::string_view::npos ? std::string_view::npos
                                                                                        : end - start - 1);
  std::string title;
  bool space = false;
  for (char c : text) {
    if (IsSpace(c)) {
      // A run of white space is only noted here and written before the next character, which drops
      // it at both ends: "  A \n B " gives "A B".
      space = !title.empty();
      continue;
    }
    if (space) title += ' ';
    space = false;
    title += c;
  }
  return title;
}

// Checks the scheme only: a letter, then letters, digits, '+', '-' or '.' up to the first colon.
// "about:blank" passes, "example" has no colon and "my page:x" has a space before it.
bool IsAbsoluteUri(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(uri[0]))) return false;
  return std::all_of(uri.begin(), uri.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace fake_engine
