#pragma once
// A script's value as the engine hands it to the host: JSON text, as
// JSON.stringify would write it, "null" for undefined and for values JSON
// cannot hold.

#include <string>

#include <nlohmann/json.hpp>

namespace engine::loader {

// `remoteObject` is the protocol's RemoteObject of an evaluation made with
// returnByValue.
std::string ScriptResultJson(const nlohmann::json& remoteObject);

}  // namespace engine::loader
