/*
 * Detects helper processes that have gone by comparing each process list from the browser with the
 * one before. Check asks for the list, and a good reply goes to Compare, which stores it in
 * watched_ and reports every earlier id it lacks.
 */
#include "engine/loader/process_watch.h"

#include <utility>

namespace engine::loader {

namespace {

bool IsWatched(const std::string& type) {
  return type == "GPU" || type == "network.mojom.NetworkService" || type == "storage.mojom.StorageService";
}

}  // namespace

ProcessWatch::ProcessWatch(engine::devtools::DevToolsConnection& connection, Failed failed)
    : connection_(connection), failed_(std::move(failed)) {}

void ProcessWatch::Check() {
  // One query at a time; any reply, even a failed one, clears asking_ so a later Check can ask
  // again.
  if (asking_ || !connection_.IsConnected()) return;
  asking_ = true;
  connection_.SendCommand("SystemInfo.getProcessInfo", nlohmann::json::object(), {},
                          lifetime_.Guard([this](const engine::devtools::CommandResponse& response) {
                            asking_ = false;
                            if (response.ok()) Compare(response.result.value("processInfo", nlohmann::json::array()));
                          }));
}

void ProcessWatch::Compare(const nlohmann::json& processes) {
  std::map<int, std::string> now;
  for (const auto& process : processes) {
    const std::string type = process.value("type", std::string());
    if (IsWatched(type)) now.emplace(process.value("id", 0), type);
  }
  // With 7 (GPU) and 9 (network) stored, a list of 9 and 12 (GPU) reports 7 once and starts
  // watching 12.
  const std::map<int, std::string> before = std::exchange(watched_, std::move(now));
  for (const auto& [id, type] : before) {
    if (watched_.contains(id)) continue;
    failed_(type == "GPU" ? COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED
                          : COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED);
  }
}

}  // namespace engine::loader
