#include "engine/loader/script_result.h"

namespace engine::loader {

std::string ScriptResultJson(const nlohmann::json& remoteObject) {
  if (!remoteObject.is_object()) return "null";
  const auto value = remoteObject.find("value");
  if (value != remoteObject.end()) {
    return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  // NaN, Infinity and big integers have no JSON form; negative zero is 0.
  const auto unserializable = remoteObject.find("unserializableValue");
  // Compared as text: comparing the JSON value with a literal builds a JSON
  // value of it first.
  if (unserializable != remoteObject.end() && unserializable->is_string() &&
      unserializable->get_ref<const std::string&>() == "-0") {
    return "0";
  }
  return "null";
}

}  // namespace engine::loader
