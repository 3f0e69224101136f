// Large answers parsed with their base64 data taken out whole: the same
// message as the general parse, or the general parse when in any doubt.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/devtools/large_answer.h"

namespace engine::devtools {
namespace {

std::string Base64Block() {
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string block;
  for (std::size_t i = 0; block.size() < kLargeAnswerBytes + 100; ++i) block += alphabet[(i * 7) % 64];
  return block + "==";
}

TEST(LargeAnswer, SlicesOnlyTheResultsOneDataStringAndOtherwiseLeavesItToTheGeneralParse) {
  const std::string data = Base64Block();
  struct Case {
    std::string text;
    bool sliced;
  };
  const Case cases[] = {
      {R"({"id":7,"result":{"base64Encoded":true,"data":")" + data + R"(","eof":false},"sessionId":"S"})", true},
      {R"({"id":7,"result":{"data":")" + data + R"("}})", true},
      // Too small to be worth it.
      {R"({"id":7,"result":{"data":"QUJD"}})", false},
      // Escapes inside the string: only the parser reads those right.
      {R"({"id":7,"result":{"data":")" + data + R"(\n\u0041"}})", false},
      // Another "data", anywhere, makes it ambiguous.
      {R"({"id":7,"result":{"data":")" + data + R"(","more":{"data":""}}})", false},
      {R"({"id":7,"result":{"x":"data","data":")" + data + R"("}})", false},
      // Not the result's: an event, a nested object, an error.
      {R"({"method":"IO.x","params":{"data":")" + data + R"("}})", false},
      {R"({"id":7,"result":{"inner":{"data":")" + data + R"("}}})", false},
      {R"({"id":7,"error":{"code":1,"data":")" + data + R"("}})", false},
      // Quotes inside another string are escaped and so not a key.
      {R"({"id":7,"result":{"note":"say \"data\":\"x\"","data":")" + data + R"("}})", true},
  };
  for (const auto& [text, sliced] : cases) {
    const std::optional<nlohmann::json> parsed = ParseLargeAnswer(text);
    EXPECT_EQ(parsed.has_value(), sliced) << text.substr(0, 60);
    if (parsed) {
      EXPECT_EQ(*parsed, nlohmann::json::parse(text)) << text.substr(0, 60);
    }
  }
}

TEST(LargeAnswer, TextThatIsNotJsonIsLeftToTheGeneralParseToReport) {
  const std::string data = Base64Block();
  for (const std::string& text : {R"({"id":7,"result":{"data":")" + data + R"(")",
                                  R"({"id":7,"result":{"data":")" + data,
                                  R"({"id":7,"result":{"data":")" + data + R"("}}} trailing)"}) {
    EXPECT_FALSE(ParseLargeAnswer(text)) << text.substr(text.size() - 20);
  }
}

}  // namespace
}  // namespace engine::devtools
