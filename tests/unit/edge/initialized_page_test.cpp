// The page shown once the engine is up.

#include <gtest/gtest.h>

#include <string>

#include "edge/host/initialized_page.h"

namespace {

// Counts matches that do not overlap, since each search resumes behind the previous match: "aa"
// occurs twice in "aaaa". The part must not be empty, because the search would then never move
// forward.
std::size_t Occurrences(std::u16string_view text, std::u16string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::u16string_view::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

bool Contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != text.npos; }

// The text between <h2> and </h2>.
String Heading(const String& page) {
  const std::size_t open = page.find(u"<h2>");
  const std::size_t close = page.find(u"</h2>");
  // Without the order check, a closing tag before the opening one would make the length below wrap
  // round to a huge value. The text returned instead makes a failed comparison easy to read.
  if (open == String::npos || close == String::npos || close < open) return u"<no heading>";
  // 4 is the length of the opening tag, so the result starts right behind it.
  return page.substr(open + 4, close - open - 4);
}

TEST(InitializedPage, TheVersionTakesThePlaceholdersPlace) {
  struct Case {
    String version;
    String heading;
  };
  const Case cases[] = {
      {u"1.2.3.4", u"Edge Chromium 1.2.3.4 is successfully initialized!"},
      {u"", u"Edge Chromium  is successfully initialized!"},
      // A version that itself reads like the placeholder is not expanded again.
      {u"#VERSIONPLACEHOLDER", u"Edge Chromium #VERSIONPLACEHOLDER is successfully initialized!"},
  };
  for (const Case& c : cases) {
    const String page = InitializedPage(c.version);
    EXPECT_EQ(Heading(page), c.heading);
    EXPECT_EQ(page.size(), InitializedPageTemplate.size() - 19 + c.version.size()) << "nothing else changes";
  }
  EXPECT_FALSE(Contains(InitializedPage(u"1.2.3.4"), u"#VERSIONPLACEHOLDER"));
  // The shorter text would also catch a replacement that left the front part of the placeholder
  // standing.
  EXPECT_FALSE(Contains(InitializedPage(u"1.2.3.4"), u"#VERSION"));
}

TEST(InitializedPage, ThePlaceholderIsMatchedExactly) {
  const String page = InitializedPage(u"9");
  // Another spelling in the template would survive; only the exact one is there.
  EXPECT_EQ(Occurrences(InitializedPageTemplate, u"#VERSIONPLACEHOLDER"), 1u);
  EXPECT_EQ(Occurrences(InitializedPageTemplate, u"#versionplaceholder"), 0u);
  EXPECT_EQ(Occurrences(page, u"Edge Chromium 9 is successfully initialized!"), 1u);
}

TEST(InitializedPage, TheTemplateIsOneHtmlDocumentWithCarriageReturnLines) {
  const std::u16string_view page = InitializedPageTemplate;
  EXPECT_EQ(page.find(u'\n'), page.npos) << "lines end in a bare carriage return";
  EXPECT_GT(Occurrences(page, u"\r"), 20u);
  EXPECT_GT(page.size(), 1500u);
  EXPECT_LT(page.size(), 3000u);
  // The doctype is 15 characters long, and the sixteenth is the carriage return that ends its
  // line.
  EXPECT_EQ(page.substr(0, 16), u"<!DOCTYPE html>\r");
  EXPECT_TRUE(page.ends_with(u"</html>"));
  EXPECT_TRUE(Contains(page, u"<html lang=\"en\">"));
  EXPECT_TRUE(Contains(page, u"<meta charset=\"utf-8\">"));
  EXPECT_TRUE(Contains(page, u"content=\"width=device-width"));
}

TEST(InitializedPage, TheTemplateCarriesItsFontsAndLayout) {
  const std::u16string_view page = InitializedPageTemplate;
  struct Item {
    const char* why;
    std::u16string_view text;
  };
  const Item items[] = {
      {"web font in three weights", u"family=Montserrat:wght@200;400;700"},
      {"a stylesheet a string page cannot resolve", u"href=\"css/style.css\""},
      {"box sizing", u"box-sizing: border-box;"},
      {"no scroll bars", u"overflow: hidden;"},
      {"background", u"background: #d7ebf6;"},
      {"thin border", u"border: 1px solid #211b19;"},
      {"box width", u"max-width: 520px;"},
      {"line height", u"line-height: 1.4;"},
      {"band height", u"height: 200px;"},
      {"heading size", u"font-size: 28px;"},
      {"heading weight", u"font-weight: 400;"},
      {"uppercase", u"text-transform: uppercase;"},
      {"heading colour", u"color: #211b19;"},
      {"heading padding", u"padding: 10px 5px;"},
      {"narrow windows", u"@media only screen and (max-width: 480px)"},
      {"narrow band", u"height: 148px;"},
      {"narrow heading", u"font-size: 16px;"},
  };
  // Looks for each text anywhere in the page; where the sizes stand is checked below.
  for (const Item& item : items) EXPECT_TRUE(Contains(page, item.text)) << item.why;
  // The narrow sizes belong to the media rule, not to the wide layout.
  const std::size_t media = page.find(u"@media");
  // A search gives the first match, so a position behind the media rule means the text does not
  // occur before it. A missing text would give npos and pass as well, which is why the loop above
  // has to find both first.
  EXPECT_GT(page.find(u"height: 148px;"), media);
  EXPECT_GT(page.find(u"font-size: 16px;"), media);
  // The wide sizes must come first: in a style sheet a later rule of equal weight wins, so the
  // narrow ones can override them only from behind.
  EXPECT_LT(page.find(u"height: 200px;"), media);
  EXPECT_LT(page.find(u"font-size: 28px;"), media);
}

}  // namespace
