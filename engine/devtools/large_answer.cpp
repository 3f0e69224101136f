#include "engine/devtools/large_answer.h"

#include <string>

namespace engine::devtools {

namespace {

constexpr std::string_view kDataKey = "\"data\"";
constexpr std::string_view kDataField = "\"data\":\"";

}  // namespace

std::optional<nlohmann::json> ParseLargeAnswer(std::string_view text) {
  if (text.size() < kLargeAnswerBytes || !text.starts_with("{\"id\":")) return std::nullopt;
  // Inside a JSON string every quote is escaped, so an unescaped "data" is a
  // key (or a value of exactly that text); with only one of them, the field
  // found is the one the parse below checks is the result's.
  const std::size_t field = text.find(kDataField);
  if (field == std::string_view::npos) return std::nullopt;
  const std::size_t valueBegins = field + kDataField.size();
  const std::size_t valueEnds = text.find('"', valueBegins);
  if (valueEnds == std::string_view::npos) return std::nullopt;
  const std::string_view value = text.substr(valueBegins, valueEnds - valueBegins);
  // Unescaped, the text between the quotes is the string itself.
  if (value.find('\\') != std::string_view::npos) return std::nullopt;
  if (text.substr(0, field).find(kDataKey) != std::string_view::npos ||
      text.substr(valueEnds).find(kDataKey) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string rest;
  rest.reserve(text.size() - value.size());
  rest.append(text.substr(0, valueBegins));
  rest.append(text.substr(valueEnds));
  nlohmann::json message = nlohmann::json::parse(rest, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const auto result = message.find("result");
  if (result == message.end() || !result->is_object()) return std::nullopt;
  const auto data = result->find("data");
  if (data == result->end() || !data->is_string() || !data->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  *data = std::string(value);
  return message;
}

}  // namespace engine::devtools
