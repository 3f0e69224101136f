#pragma once
// What a PDF shows, read with poppler's tools (pdftotext, pdfinfo): its text,
// its pages' sizes and where a word stands on its first page.

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace test_support {

// The command's standard output; the path is quoted for the shell, `after`
// follows it.
inline std::string CommandOutput(const std::string& command, const std::string& path, const std::string& after = {}) {
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string output;
  if (FILE* pipe = popen((command + " " + quoted + " " + after + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
    pclose(pipe);
  }
  return output;
}

inline std::string PdfText(const std::string& path) { return CommandOutput("pdftotext -layout", path, "-"); }

struct PageSize {
  double width = 0;  // points
  double height = 0;
};

// Each page's size.
inline std::vector<PageSize> PdfPageSizes(const std::string& path) {
  const std::string info = CommandOutput("pdfinfo -f 1 -l 1000", path);
  static const std::regex line(R"(Page\s+\d+ size:\s+([0-9.]+) x ([0-9.]+) pts)");
  std::vector<PageSize> sizes;
  for (auto it = std::sregex_iterator(info.begin(), info.end(), line); it != std::sregex_iterator(); ++it) {
    sizes.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  }
  return sizes;
}

struct WordBox {
  double left = 0;  // points from the page's left edge
  double top = 0;   // points from its top edge
};

// Where `word` first stands on the first page.
inline std::optional<WordBox> PdfWordBox(const std::string& path, const std::string& word) {
  const std::string boxes = CommandOutput("pdftotext -f 1 -l 1 -bbox", path, "-");
  static const std::regex entry(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), entry); it != std::sregex_iterator(); ++it) {
    if ((*it)[3] == word) return WordBox{std::stod((*it)[1]), std::stod((*it)[2])};
  }
  return std::nullopt;
}

}  // namespace test_support
