#include "vcl/forms/design_reader.h"

#include <optional>

#include "vcl/graphics/color.h"
#include "vcl/graphics/font.h"

namespace {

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
  [[noreturn]] void Fail(const String& what) const {
    int line = 1;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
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

  void Expect(char16_t c) {
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != c) Fail(String(u"'") + c + u"' was expected");
    ++pos_;
  }

  void ExpectWord(std::u16string_view word) {
    const String got = ReadIdent();
    if (!runtime::SameText(got, word)) Fail(u"'" + String(word) + u"' was expected");
  }

  // object Name: TClass ... end
  void ReadObjectBody(TComponent& target, bool isRoot) {
    const String name = ReadIdent();
    Expect(u':');
    const String className = ReadIdent();
    if (isRoot) {
      if (!runtime::SameText(className, target.ClassName())) {
        Fail(u"the design is for " + className + u", not " + target.ClassName());
      }
      target.SetName(name);
    }
    for (;;) {
      SkipSpace();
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

  // Designs of this program hold no child components: controls are created
  // in code. A nested object is reported rather than skipped.
  void ReadChild(TComponent&) {
    ReadIdent();
    Expect(u':');
    const String className = ReadIdent();
    Fail(u"nested component " + className + u" is not supported in a stored design");
  }

  std::optional<String> ReadQuotedString() {
    SkipSpace();
    if (pos_ >= text_.size() || (text_[pos_] != u'\'' && text_[pos_] != u'#')) return std::nullopt;
    String value;
    while (pos_ < text_.size() && (text_[pos_] == u'\'' || text_[pos_] == u'#')) {
      if (text_[pos_] == u'#') {
        ++pos_;
        int code = 0;
        bool any = false;
        while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
          code = code * 10 + (text_[pos_] - u'0');
          if (code > 0xFFFF) Fail(u"character code out of range");
          ++pos_;
          any = true;
        }
        if (!any) Fail(u"a character code was expected after '#'");
        value += static_cast<char16_t>(code);
        continue;
      }
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] == u'\n') Fail(u"unterminated string");
        if (text_[pos_] == u'\'') {
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
            value += u'\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        value += text_[pos_++];
      }
    }
    return value;
  }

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
      SkipSpace();
      if (pos_ < text_.size() && text_[pos_] == u',') {
        ++pos_;
        continue;
      }
      Expect(u']');
      return Variant(mask);
    }
  }

  static std::optional<std::int64_t> IntegerIdent(const String& ident) {
    if (auto color = IdentToColor(ident)) return *color;
    static const std::pair<const char16_t*, int> kCharsets[] = {
        {u"ANSI_CHARSET", ANSI_CHARSET}, {u"DEFAULT_CHARSET", DEFAULT_CHARSET}, {u"SYMBOL_CHARSET", SYMBOL_CHARSET}};
    for (const auto& [name, value] : kCharsets) {
      if (runtime::SameText(name, ident)) return value;
    }
    return std::nullopt;
  }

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
    } else if (pos_ < text_.size() && (text_[pos_] == u'-' || (text_[pos_] >= u'0' && text_[pos_] <= u'9'))) {
      const std::size_t start = pos_;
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
    root.SetLoading(false);
    throw;
  }
  root.SetLoading(false);
  root.Loaded();
}
