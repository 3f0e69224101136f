#pragma once
// Virtual host mappings: a folder's files served to the page under
// https://<host>/ (and http://<host>/), a stage of the page's Fetch
// interception (fetch_interception.h). A file is served by rewriting the
// paused request to the engine's loopback server (virtual_host_server.h),
// which streams it; "/" or a folder serves its index.html, a missing file
// 404 and a path that leaves the folder 403 (served_folder.h).
//
// Access from other origins, by the mapping's kind:
// - allow: pages of any origin load and read the files (CORS allowed);
// - deny-CORS: they load them (images, scripts, frames) but cannot read
//   them (no CORS allowance, so the browser refuses fetch and XHR);
// - deny: nothing but a top-level navigation to the host reaches them; a
//   request from another origin fails as blocked.
// The requester is known by the request's Origin header, else its Referer;
// a request that names neither counts as from another origin.
//
// Requests to a mapped host are answered here and never reach the host's
// resource filters or the network.

#include <map>
#include <memory>
#include <string>

#include "engine/loader/fetch_interception.h"
#include "engine/loader/page_session.h"
#include "engine/loader/served_folder.h"
#include "engine/loader/virtual_host_server.h"
#include "engine/public/webview2.h"

namespace engine::loader {

class VirtualHosts {
 public:
  VirtualHosts(PageSession& session, FetchInterception& fetch);
  VirtualHosts(const VirtualHosts&) = delete;
  VirtualHosts& operator=(const VirtualHosts&) = delete;

  // E_INVALIDARG for a host name that is no plain DNS name or an unknown
  // kind; HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) when the folder cannot
  // be opened. A second mapping of a host replaces the first.
  HRESULT SetMapping(const std::string& hostName, const std::string& folderPath,
                     COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind);
  // Clearing a host that is not mapped does nothing.
  HRESULT ClearMapping(const std::string& hostName);

  // The host name as mappings keep it (lower case), or empty when it is no
  // valid name.
  static std::string NormalizedHost(const std::string& hostName);
  // Decodes %XX escapes; nothing for a malformed one.
  static std::optional<std::string> DecodePath(const std::string& path);

 private:
  struct Mapping {
    std::unique_ptr<ServedFolder> folder;
    COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND kind;
  };
  void OnRequestPaused(PausedRequest& paused);
  bool FromOwnOrigin(const PausedRequest& paused, const std::string& origin) const;
  void Serve(PausedRequest& paused, const Mapping& mapping, const std::string& origin, const std::string& path);
  void UpdatePatterns();

  PageSession& session_;
  FetchInterception& fetch_;
  std::map<std::string, Mapping> mappings_;
  // Held while some host is mapped.
  std::shared_ptr<VirtualHostServer> server_;
};

}  // namespace engine::loader
