// The view's input pieces on their own: the names keys carry to the page,
// and the clipboard carried between a frames-only browser and the display
// (here the process's own clipboard, as without a display).

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/loader/clipboard_bridge.h"
#include "engine/loader/key_names.h"
#include "runtime/window/clipboard.h"
#include "runtime/window/messages.h"
#include "tests/support/pump_messages.h"

namespace engine::loader {
namespace {

TEST(KeyNames, KeysCarryTheNamesThePageActsOn) {
  struct Case {
    UINT virtualKey;
    bool shift;
    const char* key;
    const char* code;
  };
  // Where the character depends on the keyboard layout, key stays empty but code still names the
  // physical key: '7' with Shift gives "" and "Digit7". Shift changes the letter 'A' but not Tab,
  // and the unknown code 0 leaves both names empty.
  const Case cases[] = {
      {0x09, false, "Tab", "Tab"},          {0x09, true, "Tab", "Tab"},
      {0x0D, false, "Enter", "Enter"},      {0x1B, false, "Escape", "Escape"},
      {0x08, false, "Backspace", "Backspace"}, {0x2E, false, "Delete", "Delete"},
      {0x25, false, "ArrowLeft", "ArrowLeft"}, {0x28, false, "ArrowDown", "ArrowDown"},
      {0x24, false, "Home", "Home"},        {0x23, false, "End", "End"},
      {'A', false, "a", "KeyA"},            {'A', true, "A", "KeyA"},
      {'7', false, "7", "Digit7"},          {'7', true, "", "Digit7"},  // the layout decides the shifted digit
      {0x65, false, "5", "Numpad5"},        {0x74, false, "F5", "F5"},
      {0x10, false, "Shift", "ShiftLeft"},  {0x11, false, "Control", "ControlLeft"},
      {0xBC, false, "", "Comma"},           {0x00, false, "", ""},
  };
  for (const Case& c : cases) {
    const KeyNames names = NamesForVirtualKey(c.virtualKey, c.shift);
    EXPECT_EQ(names.key, c.key) << c.virtualKey << (c.shift ? " with Shift" : "");
    EXPECT_EQ(names.code, c.code) << c.virtualKey;
  }
}

// Builds the parameters of a key press. In modifiers, 2 is Control and 8 is Shift, as in the
// DevTools protocol.
nlohmann::json KeyDown(int virtualKey, int modifiers) {
  return {{"type", "rawKeyDown"}, {"windowsVirtualKeyCode", virtualKey}, {"modifiers", modifiers}};
}

// The bridge with a session that records what it is sent and answers when told.
class ClipboardBridgeTest : public ::testing::Test {
 protected:
  // One recorded call. Keeping done lets a test decide when the browser's answer comes, and so
  // look at the state before it.
  struct Sent {
    std::string method;
    nlohmann::json params;
    std::function<void(bool)> done;
  };

  std::vector<Sent> sent_;
  // Declared after sent_, which its callback fills, so the bridge is destroyed before the list.
  ClipboardBridge bridge_{[this](const std::string& method, nlohmann::json params, std::function<void(bool)> done) {
    sent_.push_back({method, std::move(params), std::move(done)});
  }};
};

TEST_F(ClipboardBridgeTest, APasteKeyWaitsForTheDisplaysTextAndInputAfterItKeepsItsOrder) {
  // The accent and the quotes show that the text survives being placed inside a script.
  SetClipboardText(u"from the display \u00e9 \"quoted\"");
  // Control+V starts the wait, and the two inputs after it must queue behind it although neither
  // is a paste key.
  bridge_.Dispatch("Input.dispatchKeyEvent", KeyDown('V', 2));
  bridge_.Dispatch("Input.dispatchKeyEvent", {{"type", "keyUp"}, {"windowsVirtualKeyCode", 'V'}});
  bridge_.Dispatch("Input.dispatchMouseEvent", {{"type", "mouseMoved"}});
  EXPECT_TRUE(sent_.empty()) << "nothing goes before the clipboard is asked";

  // The clipboard's text arrives through the message queue, so nothing moves until this thread
  // pumps.
  ASSERT_TRUE(PumpMessagesUntil([&] { return !sent_.empty(); }, std::chrono::seconds(5)));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].method, "Runtime.evaluate");
  const std::string expression = sent_[0].params.value("expression", std::string());
  // Looks for the text as a JSON string literal, quotes escaped, since pasting it in raw would
  // break the expression.
  EXPECT_NE(expression.find(nlohmann::json("from the display \u00e9 \"quoted\"").dump()), std::string::npos)
      << expression;
  // Makes the script count as run by the user, which browsers can require before a clipboard
  // write.
  EXPECT_TRUE(sent_[0].params.value("userGesture", false));

  // Put on the browser's clipboard: the key, then what came after it.
  sent_[0].done(true);
  // The script plus the three inputs held back, released together once the script reports success.
  ASSERT_EQ(sent_.size(), 4u);
  EXPECT_EQ(sent_[1].params, KeyDown('V', 2));
  EXPECT_EQ(sent_[2].params.value("type", std::string()), "keyUp");
  EXPECT_EQ(sent_[3].method, "Input.dispatchMouseEvent");
}

TEST_F(ClipboardBridgeTest, OnlyTextCopiedRightAfterACopyKeyReachesTheDisplay) {
  SetClipboardText(u"before");
  // Turns the callback into a plain return value by pumping until it has run. On a timeout the
  // text is empty, and the comparison fails.
  const auto clipboard = [] {
    String text;
    bool answered = false;
    RequestClipboardText([&](const String& got) {
      text = got;
      answered = true;
    });
    PumpMessagesUntil([&] { return answered; }, std::chrono::seconds(5));
    return text;
  };

  // A page's script calling the binding on its own changes nothing.
  bridge_.Copied("from a script");
  EXPECT_EQ(clipboard(), u"before");

  struct Case {
    const char* name;
    int virtualKey;
    int modifiers;
  };
  // Both copy and cut count, in their Control+letter forms and in the older Insert and Delete
  // forms.
  for (const Case& c : {Case{"Control+C", 'C', 2}, Case{"Control+X", 'X', 2}, Case{"Control+Insert", 0x2D, 2},
                        Case{"Shift+Delete", 0x2E, 8}}) {
    SCOPED_TRACE(c.name);
    bridge_.Dispatch("Input.dispatchKeyEvent", KeyDown(c.virtualKey, c.modifiers));
    // Checked without pumping: unlike a paste key, a copy key waits for nothing.
    EXPECT_EQ(sent_.back().params, KeyDown(c.virtualKey, c.modifiers)) << "copy keys go at once";
    // The key press allows one report to reach the display. This one uses it up, so the second
    // report below must leave the clipboard as it is.
    bridge_.Copied(std::string("copied with ") + c.name);
    EXPECT_EQ(runtime::ToUtf8(clipboard()), std::string("copied with ") + c.name);
    bridge_.Copied("a second report");
    EXPECT_EQ(runtime::ToUtf8(clipboard()), std::string("copied with ") + c.name) << "one report per key";
  }
  // Other keys with Control ask for nothing.
  bridge_.Dispatch("Input.dispatchKeyEvent", KeyDown('A', 2));
  bridge_.Copied("after select-all");
  // Control+A allowed no report, so the text from the loop's last case is still there.
  EXPECT_EQ(runtime::ToUtf8(clipboard()), "copied with Shift+Delete");
}

}  // namespace
}  // namespace engine::loader
