// Builds a TJSONValue tree straight from nlohmann::json's SAX events, so no
// intermediate document is made and nesting can be bounded while reading.

#include <cmath>
#include <nlohmann/json.hpp>

#include "vcl/system/json.h"

namespace {

// Turns parser events into a tree. stack_ holds the open containers, innermost last, as plain
// pointers, since each already belongs to its parent or to root_. For {"a":[1]}, Open makes the
// object the root, key stores a, Open adds the array under a, Put adds 1 to the array, and two
// Close calls empty the stack. A handler that returns false stops the parser.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TreeBuilder(bool useBool) : useBool_(useBool) {}

  std::unique_ptr<TJSONValue> TakeRoot() { return std::move(root_); }
  const std::string& Error() const { return error_; }

  bool null() override { return Put(new TJSONNull); }
  bool boolean(bool val) override {
    if (useBool_) return Put(new TJSONBool(val));
    return Put(val ? static_cast<TJSONValue*>(new TJSONTrue) : new TJSONFalse);
  }
  bool number_integer(number_integer_t val) override { return Put(new TJSONNumber(static_cast<std::int64_t>(val))); }
  // The parser sends whole numbers without a minus sign here. One above INT64_MAX, such as
  // 9223372036854775808, keeps its exact digits as text but gets only a rounded double and
  // IsInteger false.
  bool number_unsigned(number_unsigned_t val) override {
    if (val <= static_cast<number_unsigned_t>(INT64_MAX)) return Put(new TJSONNumber(static_cast<std::int64_t>(val)));
    const std::string text = std::to_string(val);
    return Put(TJSONNumber::FromText(String(text.begin(), text.end()), static_cast<double>(val), false, 0));
  }
  bool number_float(number_float_t val, const string_t& text) override {
    // Keep the number as written ("1.50" stays "1.50").
    const bool whole = std::trunc(val) == val && std::fabs(val) < 9.2e18;
    // 2.0 and 1e3 count as whole and get an integer as well. The 9.2e18 bound lies just under
    // 2^63, so the cast to 64 bits cannot overflow.
    return Put(TJSONNumber::FromText(String(text.begin(), text.end()), val, whole,
                                     whole ? static_cast<std::int64_t>(val) : 0));
  }
  bool string(string_t& val) override { return Put(new TJSONString(runtime::FromUtf8(val))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return Open(new TJSONObject); }
  // The name waits here until Put attaches its value. Opening a nested object uses it up at once,
  // so the inner names may overwrite it.
  bool key(string_t& val) override {
    pendingKey_ = runtime::FromUtf8(val);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(new TJSONArray); }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = "at byte " + std::to_string(position) + ": " + ex.what();
    return false;
  }

 private:
  bool Put(TJSONValue* value) {
    std::unique_ptr<TJSONValue> owned(value);
    if (stack_.empty()) {
      root_ = std::move(owned);
      return true;
    }
    TJSONValue* parent = stack_.back();
    if (auto* object = dynamic_cast<TJSONObject*>(parent)) {
      object->AddPair(pendingKey_, owned.release());
    } else {
      static_cast<TJSONArray*>(parent)->Add(owned.release());
    }
    return true;
  }
  // With 512 containers open the next one is refused. Nothing owns it yet, so it is freed here.
  bool Open(TJSONValue* container) {
    if (static_cast<int>(stack_.size()) >= TJSONObject::MaxDepth) {
      delete container;
      error_ = "nesting deeper than " + std::to_string(TJSONObject::MaxDepth) + " levels";
      return false;
    }
    // Attaching must come before pushing: once on the stack, the container would be taken for its
    // own parent.
    Put(container);  // the tree owns it from here on
    stack_.push_back(container);
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }

  bool useBool_;
  std::unique_ptr<TJSONValue> root_;
  std::vector<TJSONValue*> stack_;
  String pendingKey_;
  std::string error_;
};

std::unique_ptr<TJSONValue> Parse(const std::string& utf8, bool useBool, bool raise) {
  TreeBuilder builder(useBool);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(utf8, &builder);
  } catch (const std::exception& e) {
    // The parser reports through parse_error; anything else (memory) lands here.
    if (raise) throw EJSONParseException(u"Invalid JSON: " + runtime::FromUtf8(e.what()));
    return nullptr;
  }
  // On failure the half-built tree stays in builder and is freed with it.
  if (ok) return builder.TakeRoot();
  if (raise) {
    // A depth failure reads "Invalid JSON nesting deeper than 512 levels".
    throw EJSONParseException(u"Invalid JSON " + runtime::FromUtf8(builder.Error().empty() ? "text" : builder.Error()));
  }
  return nullptr;
}

}  // namespace

// Positions in error messages count bytes of the UTF-8 form, not characters of Data.
std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(const String& Data, bool UseBool, bool RaiseExc) {
  return Parse(runtime::ToUtf8(Data), UseBool, RaiseExc);
}

std::unique_ptr<TJSONValue> TJSONObject::ParseJSONValue(const std::vector<std::uint8_t>& Utf8, bool UseBool,
                                                        bool RaiseExc) {
  // A byte-order mark is not part of the text.
  std::size_t skip = Utf8.size() >= 3 && Utf8[0] == 0xEF && Utf8[1] == 0xBB && Utf8[2] == 0xBF ? 3 : 0;
  // After a skipped mark, error positions count from the byte that follows it.
  return Parse(std::string(Utf8.begin() + static_cast<std::ptrdiff_t>(skip), Utf8.end()), UseBool, RaiseExc);
}
