/*
 * Reads a component's stored design, a text of the form "object Name: Class", properties and
 * "end", and applies it to an existing component. DesignParser goes through the text once, with
 * pos_ as its cursor, and sets each property through the class's type information as soon as its
 * value is read. Errors it finds itself, and those raised by SetName and SetPropValue, end the
 * reading as an EReadError with a line number. ReadComponentDesign wraps the run in the loading
 * state and calls Loaded only after success.
 */
#include "vcl/forms/design_reader.h"

#include <cstdint>
#include <optional>

#include "vcl/graphics/color.h"
#include "vcl/graphics/font.h"

namespace {

// Serves one run over one text. It keeps references to the component and the text, so both must
// outlive it.
class DesignParser {
 public:
  DesignParser(TComponent& root, const String& text) : root_(root), text_(text) {}

  void Run() {
    SkipSpace();
    ExpectWord(u"object");
    ReadObjectBody(root_, true);
    SkipSpace();
    if (pos_ < text_.size()) Fail(u"text after the final 'end'");
  }

 private:
  [[noreturn]] void Fail(const String& what) const { FailAt(pos_, what); }

  [[noreturn]] void FailAt(std::size_t at, const String& what) const {
    int line = 1;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == u'\n') ++line;
    }
    throw EReadError(u"Error reading the stored design of " + root_.ClassName() + u", line " +
                     runtime::IntToStr(line) + u": " + what);
  }

  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == u' ' || text_[pos_] == u'\t' || text_[pos_] == u'\r' ||
                                   text_[pos_] == u'\n')) {
      ++pos_;
    }
  }

  // The dot belongs to a name, so that a path such as Font.Name is read as one word and split
  // later in AssignProperty.
  static bool IsIdentChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'.';
  }

  String ReadIdent() {
    SkipSpace();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    if (start == pos_) Fail(u"a name was expected");
    return text_.substr(start, pos_ - start);
  }

  // A missing token is reported on the line of what came before it.
  void Expect(char16_t c) {
    const std::size_t before = pos_;
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != c) FailAt(before, String(u"'") + c + u"' was expected");
    ++pos_;
  }

  void ExpectWord(std::u16string_view word) {
    SkipSpace();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    // The whole word is taken before comparing, so "objects" does not pass for "object" with an
    // "s" left over.
    if (!runtime::SameText(std::u16string_view(text_).substr(start, pos_ - start), word)) {
      FailAt(start, u"'" + String(word) + u"' was expected");
    }
  }

  // object Name: TClass ... end
  void ReadObjectBody(TComponent& target, bool isRoot) {
    // The word "object" has been read by the caller. The class is checked before the name or a
    // property is set, so a design meant for another class changes neither.
    const String name = ReadIdent();
    Expect(u':');
    const String className = ReadIdent();
    if (isRoot) {
      if (!runtime::SameText(className, target.ClassName())) {
        Fail(u"the design is for " + className + u", not " + target.ClassName());
      }
      try {
        target.SetName(UniqueRootName(target, name));
      } catch (const Exception& e) {
        Fail(e.Message());
      }
    }
    for (;;) {
      SkipSpace();
      if (pos_ >= text_.size()) Fail(u"the final 'end' is missing");
      const String word = ReadIdent();
      if (runtime::SameText(word, u"end")) return;
      if (runtime::SameText(word, u"object")) {
        ReadChild(target);
        continue;
      }
      Expect(u'=');
      AssignProperty(target, word);
    }
  }

  // A second form of the same class gets "Form1_1", as on the platform, rather
  // than clashing with the first among the application's components.
  static String UniqueRootName(const TComponent& root, const String& name) {
    // A component without an owner keeps its name, as there is nothing to clash with. The root
    // itself does not count as a clash. If Form1 and Form1_1 are both taken, the result is
    // Form1_2.
    const TComponent* owner = root.GetOwner();
    auto taken = [&](const String& candidate) {
      const TComponent* other = owner ? owner->FindComponent(candidate) : nullptr;
      return other != nullptr && other != &root;
    };
    if (!taken(name)) return name;
    for (int n = 1;; ++n) {
      const String candidate = name + u"_" + runtime::IntToStr(n);
      if (!taken(candidate)) return candidate;
    }
  }

  // Designs of this program hold no child components: controls are created
  // in code. A nested object is reported rather than skipped.
  void ReadChild(TComponent&) {
    ReadIdent();
    Expect(u':');
    const String className = ReadIdent();
    Fail(u"nested component " + className + u" is not supported in a stored design");
  }

  // 'text' with '' for a quote, #nnn for a character, pieces written next to
  // each other, and long strings split over lines with '+'.
  std::optional<String> ReadQuotedString() {
    // Without a string here only white space is consumed and nothing is returned, so
    // AssignProperty can try the other kinds of value. For 'It''s'#13#10 + 'ok' the loop collects
    // It's, the characters 13 and 10, and then ok: eight characters in all.
    SkipSpace();
    if (!AtStringPiece()) return std::nullopt;
    String value;
    for (;;) {
      if (text_[pos_] == u'#') {
        value += ReadCharacterCode();
      } else {
        value += ReadQuotedPiece();
      }
      if (AtStringPiece()) continue;
      const std::size_t afterPiece = pos_;
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != u'+') {
        // Back to the end of the string, so that an error about this value is reported on its own
        // line and not on that of the next property.
        pos_ = afterPiece;
        return value;
      }
      ++pos_;
      SkipSpace();
      if (!AtStringPiece()) Fail(u"a string was expected after '+'");
    }
  }

  bool AtStringPiece() const { return pos_ < text_.size() && (text_[pos_] == u'\'' || text_[pos_] == u'#'); }

  char16_t ReadCharacterCode() {
    ++pos_;
    int code = 0;
    bool any = false;
    while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
      code = code * 10 + (text_[pos_] - u'0');
      // Checked after every digit, so code never exceeds 655359 before it is refused and cannot
      // overflow. A code is one UTF-16 unit; a character above 65535 takes two, as in
      // #55357#56832.
      if (code > 0xFFFF) Fail(u"character code out of range");
      ++pos_;
      any = true;
    }
    if (!any) Fail(u"a character code was expected after '#'");
    return static_cast<char16_t>(code);
  }

  String ReadQuotedPiece() {
    ++pos_;
    String piece;
    for (;;) {
      // A quoted piece must close on its own line; longer strings continue with '+'.
      if (pos_ >= text_.size() || text_[pos_] == u'\n') Fail(u"unterminated string");
      if (text_[pos_] == u'\'') {
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
          piece += u'\'';
          pos_ += 2;
          continue;
        }
        ++pos_;
        return piece;
      }
      piece += text_[pos_++];
    }
  }

  // Builds a bit mask in which element i of EnumNames is bit i: naming elements 0 and 2 gives 1 +
  // 4 = 5, and [] gives 0. Naming an element twice changes nothing.
  Variant ReadSetValue(const TPropInfo& prop) {
    Expect(u'[');
    std::int64_t mask = 0;
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == u']') {
      ++pos_;
      return Variant(mask);
    }
    for (;;) {
      const String element = ReadIdent();
      bool found = false;
      for (std::size_t i = 0; i < prop.EnumNames.size(); ++i) {
        if (runtime::SameText(prop.EnumNames[i], element)) {
          mask |= std::int64_t{1} << i;
          found = true;
        }
      }
      if (!found) Fail(u"'" + element + u"' is not an element of " + prop.TypeName);
      const std::size_t afterElement = pos_;
      SkipSpace();
      if (pos_ < text_.size() && text_[pos_] == u',') {
        ++pos_;
        continue;
      }
      // Back to the end of the element, so that Expect reports a missing ']' on the line of the
      // last element.
      pos_ = afterElement;
      Expect(u']');
      return Variant(mask);
    }
  }

  // $00F0F0F0: colours are written this way. Up to 32 bits are read as the
  // platform's Integer, so $FF00000F is a system colour, not out of range.
  Variant ReadHexNumber() {
    ++pos_;
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    while (pos_ < text_.size()) {
      const char16_t c = text_[pos_];
      int digit = -1;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      if (digit < 0) break;
      // Sixteen digits fill the 64 bits of value; one more would push the first out.
      if (pos_ - start >= 16) Fail(u"hexadecimal number too long");
      value = value * 16 + static_cast<std::uint64_t>(digit);
      ++pos_;
    }
    if (pos_ == start) Fail(u"a hexadecimal digit was expected after '$'");
    // The number of digits decides, not the size of the value: $FF00000F has eight and becomes
    // -16777201, while $0FF00000F has nine and stays 4278190095.
    if (pos_ - start <= 8) return Variant(static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
    return Variant(static_cast<std::int64_t>(value));
  }

  static std::optional<std::int64_t> IntegerIdent(const String& ident) {
    // Colour names are tried before the character sets. A name found in neither gives no value,
    // and AssignProperty turns that into an error.
    if (auto color = IdentToColor(ident)) return *color;
    static const std::pair<const char16_t*, int> kCharsets[] = {
        {u"ANSI_CHARSET", ANSI_CHARSET}, {u"DEFAULT_CHARSET", DEFAULT_CHARSET}, {u"SYMBOL_CHARSET", SYMBOL_CHARSET}};
    for (const auto& [name, value] : kCharsets) {
      if (runtime::SameText(name, ident)) return value;
    }
    return std::nullopt;
  }

  // Finds the property, then reads its value. The property's kind settles events and sets; for the
  // rest the first character tells a string, a hexadecimal number, a decimal number or a name
  // apart. For "Font.Name" the loop moves instance to the object held by Font and leaves Name as
  // the property to look up there.
  void AssignProperty(TComponent& target, const String& path) {
    // Walk "Font.Name" through object properties.
    TObject* instance = &target;
    String name = path;
    for (auto dot = name.find(u'.'); dot != String::npos; dot = name.find(u'.')) {
      const String head = name.substr(0, dot);
      const TPropInfo* objectProp = instance->ClassType()->FindProperty(head);
      if (!objectProp || objectProp->Kind != TTypeKind::tkClass) Fail(u"'" + head + u"' is not an object property");
      instance = GetPropValue(*instance, *objectProp).AsObject();
      if (!instance) Fail(u"'" + head + u"' is not assigned");
      name = name.substr(dot + 1);
    }
    const TPropInfo* prop = instance->ClassType()->FindProperty(name);
    if (!prop) Fail(u"property '" + path + u"' does not exist in " + instance->ClassName());

    if (prop->Kind == TTypeKind::tkMethod) {
      const String handler = ReadIdent();
      // The handler is looked up in the root's class, even when the event belongs to a nested
      // object, and is bound to the root.
      const TMethodInfo* method = root_.ClassType()->FindMethod(handler);
      if (!method) Fail(u"method '" + handler + u"' is not published by " + root_.ClassName());
      if (!prop->MethodBinder) Fail(u"event '" + path + u"' cannot be bound from a design");
      prop->MethodBinder(*instance, root_, *method);
      return;
    }

    Variant value;
    SkipSpace();
    if (prop->Kind == TTypeKind::tkSet) {
      value = ReadSetValue(*prop);
    } else if (auto text = ReadQuotedString()) {
      value = Variant(*text);
    } else if (pos_ < text_.size() && text_[pos_] == u'$') {
      value = ReadHexNumber();
    } else if (pos_ < text_.size() && (text_[pos_] == u'-' || (text_[pos_] >= u'0' && text_[pos_] <= u'9'))) {
      const std::size_t start = pos_;
      // Steps over the first character, the only place where a minus sign is accepted. The number
      // is handed to SetPropValue as text, so -12 and 1.5 take the same path.
      ++pos_;
      while (pos_ < text_.size() && ((text_[pos_] >= u'0' && text_[pos_] <= u'9') || text_[pos_] == u'.')) ++pos_;
      value = Variant(text_.substr(start, pos_ - start));
    } else {
      const String ident = ReadIdent();
      if (prop->Kind == TTypeKind::tkInteger || prop->Kind == TTypeKind::tkInt64) {
        const auto number = IntegerIdent(ident);
        if (!number) Fail(u"'" + ident + u"' is not a value for " + path);
        value = Variant(*number);
      } else {
        // Other kinds get the bare name, and SetPropValue decides whether it fits.
        value = Variant(ident);
      }
    }
    try {
      SetPropValue(*instance, *prop, value);
    } catch (const Exception& e) {
      Fail(e.Message());
    }
  }

  TComponent& root_;
  const String& text_;
  std::size_t pos_ = 0;
};

}  // namespace

void ReadComponentDesign(TComponent& root, const String& design) {
  root.SetLoading(true);
  try {
    DesignParser(root, design).Run();
  } catch (...) {
    // The loading state must end on failure too. Properties set before the error keep their new
    // values, and Loaded is not called.
    root.SetLoading(false);
    throw;
  }
  root.SetLoading(false);
  root.Loaded();
}
