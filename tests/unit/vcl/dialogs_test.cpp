/*
 * Checks that message dialogs without a display write their text to standard error and need no
 * user, and how TVuvUtils ends directory paths.
 */
#include <gtest/gtest.h>

#include "vcl/dialogs/dialogs.h"
#include "vcl/pack/vuv_utils.h"

namespace {

TEST(Dialogs, HeadlessMessagesGoToStandardErrorAndAreAnsweredOk) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageDlg(u"Disk \u00e9tat", mtError, {mbOK}), mrOk);
  ShowMessage(u"plain");
  TVuvUtils::ShowInformationMessage(u"engine missing");
  const std::string err = testing::internal::GetCapturedStderr();
  // The accented letter U+00E9 must arrive as its two UTF-8 bytes, C3 A9.
  EXPECT_NE(err.find("Error: Disk \xc3\xa9tat"), std::string::npos) << err;
  EXPECT_NE(err.find("plain"), std::string::npos) << err;
  EXPECT_NE(err.find("Information: engine missing"), std::string::npos) << err;
}

TEST(VuvUtils, TrailingSeparatorAndTemporaryFolder) {
  EXPECT_EQ(TVuvUtils::AddTrailingBackslash(u"/tmp"), u"/tmp/");
  EXPECT_EQ(TVuvUtils::AddTrailingBackslash(u"/tmp/"), u"/tmp/");
  // A separator added to an empty path would turn it into the root directory.
  EXPECT_EQ(TVuvUtils::AddTrailingBackslash(u""), u"");
  const String temp = TVuvUtils::GetTempDirectory();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), u'/');
}

}  // namespace
