/*
 * Maps host names to folders and answers the page's paused requests for them. Setting or clearing
 * a mapping rebuilds the address patterns that Fetch pauses on. A paused request is matched to its
 * mapping, checked against the access kind and method, then looked up in the folder. A found file
 * is offered to the loopback server and the request continues at that address; other outcomes are
 * answered directly with a short text or a redirect. The loopback server is held from the first
 * mapping until the last is cleared.
 */
#include "engine/loader/virtual_hosts.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/loader/mime_types.h"
#include "engine/loader/plain_text.h"

namespace engine::loader {

namespace {

using Json = nlohmann::json;

struct Address {
  std::string origin;  // scheme://host
  std::string host;
  std::string path;  // from the first "/", without the query
};

std::optional<Address> Parse(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  const std::string_view rest = url.substr(scheme + 3);
  // A port stays part of the host. NormalizedHost admits no colon, so "app.test:8080" matches no
  // mapping.
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view path = rest.substr(host.size());
  path = path.substr(0, path.find_first_of("?#"));
  Address address;
  address.origin = std::string(url.substr(0, scheme + 3 + host.size()));
  address.host = std::string(host);
  address.path = path.empty() ? std::string("/") : std::string(path);
  return address;
}

std::string OriginOf(const std::string& url) {
  const auto address = Parse(url);
  // An address without "://", such as "about:blank", gives an empty string, which equals no
  // origin.
  return address ? address->origin : std::string();
}

// A request header by name, whatever its case.
std::string HeaderOf(const PausedRequest& paused, const std::string& name) {
  const Json headers = paused.request().value("headers", Json::object());
  for (const auto& [key, value] : headers.items()) {
    // Only the key is lowered, so `name` must be passed in lower case.
    if (Lower(key) == name && value.is_string()) return value.get<std::string>();
  }
  return {};
}

Json HeaderList(const std::string& name, const std::string& value) {
  Json list = Json::array();
  list.push_back(Json{{"name", name}, {"value", value}});
  return list;
}

void Answer(PausedRequest& paused, int status, const std::string& phrase, Json headers = Json::array()) {
  headers.push_back({{"name", "Content-Type"}, {"value", "text/plain; charset=utf-8"}});
  // Makes the browser ask again, so a stored 404 or 301 does not outlive a change to the folder.
  headers.push_back({{"name", "Cache-Control"}, {"value", "no-cache"}});
  paused.Fulfill(status, phrase, std::move(headers), std::to_string(status) + " " + phrase + "\n");
}

}  // namespace

VirtualHosts::VirtualHosts(PageSession& session, FetchInterception& fetch) : session_(session), fetch_(fetch) {
  fetch.SetStage(FetchInterception::Stage::VirtualHosts,
                 [this](const std::shared_ptr<PausedRequest>& request) { OnRequestPaused(*request); });
}

std::string VirtualHosts::NormalizedHost(const std::string& hostName) {
  // 253 characters is the longest a DNS name can be in text form.
  if (hostName.empty() || hostName.size() > 253) return {};
  const std::string host = Lower(hostName);
  // The name goes into a Fetch pattern, where "*" and "?" are wildcards, so letting them through
  // would pause requests to other hosts. "App.Test" becomes "app.test"; "*.test", "a:80" and
  // "a..b" give an empty string.
  const bool plain = std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_';
  });
  if (!plain || host.front() == '.' || host.back() == '.' || host.find("..") != std::string::npos) return {};
  return host;
}

std::optional<std::string> VirtualHosts::DecodePath(const std::string& path) {
  return PercentDecoded(path, BadEscape::Fail);
}

HRESULT VirtualHosts::SetMapping(const std::string& hostName, const std::string& folderPath,
                                 COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind) {
  const std::string host = NormalizedHost(hostName);
  if (host.empty()) return E_INVALIDARG;
  // The kinds are consecutive values, so a range check covers them.
  if (accessKind < COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY ||
      accessKind > COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS) {
    return E_INVALIDARG;
  }
  // The folder and the server are both obtained before the map changes, so a failure leaves an
  // earlier mapping of the host in force.
  auto folder = ServedFolder::Open(folderPath);
  if (!folder) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  if (!server_) server_ = VirtualHostServer::Acquire();
  if (!server_) return E_FAIL;
  mappings_[host] = Mapping{std::move(folder), accessKind};
  UpdatePatterns();
  return S_OK;
}

HRESULT VirtualHosts::ClearMapping(const std::string& hostName) {
  const std::string host = NormalizedHost(hostName);
  if (host.empty()) return E_INVALIDARG;
  if (mappings_.erase(host) == 0) return S_OK;
  UpdatePatterns();
  // Gives up only this object's share; the server keeps running while another holder remains.
  if (mappings_.empty()) server_.reset();
  return S_OK;
}

void VirtualHosts::UpdatePatterns() {
  Json patterns = Json::array();
  for (const auto& [host, mapping] : mappings_) {
    for (const std::string_view scheme : {"https://", "http://"}) {
      std::string pattern(scheme);
      pattern.append(host).append("/*");
      patterns.push_back({{"urlPattern", std::move(pattern)}, {"requestStage", "Request"}});
    }
  }
  fetch_.SetStagePatterns(FetchInterception::Stage::VirtualHosts, std::move(patterns));
}

bool VirtualHosts::FromOwnOrigin(const PausedRequest& paused, const std::string& origin) const {
  // The host's pages can always be navigated to.
  if (paused.isDocument() && paused.frameId() == session_.targetId()) return true;
  const std::string sent = HeaderOf(paused, "origin");
  // When an Origin header is present it decides alone. The scheme counts, so an http page of the
  // host is foreign to its https address, and the "null" of an opaque origin never matches.
  if (!sent.empty()) return Lower(sent) == origin;
  const std::string referer = HeaderOf(paused, "referer");
  return !referer.empty() && Lower(OriginOf(referer)) == origin;
}

void VirtualHosts::OnRequestPaused(PausedRequest& paused) {
  if (mappings_.empty()) return;
  const auto address = Parse(paused.request().value("url", std::string()));
  if (!address) return;
  const auto found = mappings_.find(Lower(address->host));
  // Returning without an answer leaves the request to the rest of the interception.
  if (found == mappings_.end()) return;
  const Mapping& mapping = found->second;
  const std::string origin = Lower(address->origin);
  // Comes before the method checks, so a denied preflight fails as blocked too.
  if (mapping.kind == COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY && !FromOwnOrigin(paused, origin)) {
    return paused.Fail("BlockedByClient");
  }
  const std::string method = paused.request().value("method", std::string("GET"));
  // A preflight for reading across origins: only the allowing kind grants it.
  if (method == "OPTIONS" && mapping.kind == COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW) {
    Json headers = HeaderList("Access-Control-Allow-Origin", "*");
    headers.push_back({{"name", "Access-Control-Allow-Methods"}, {"value", "GET, HEAD"}});
    headers.push_back({{"name", "Access-Control-Allow-Headers"}, {"value", "*"}});
    return paused.Fulfill(204, "No Content", std::move(headers), std::string());
  }
  if (method != "GET" && method != "HEAD") {
    return Answer(paused, 405, "Method Not Allowed", HeaderList("Allow", "GET, HEAD"));
  }
  Serve(paused, mapping, origin, address->path);
}

void VirtualHosts::Serve(PausedRequest& paused, const Mapping& mapping, const std::string& origin,
                         const std::string& path) {
  // Decoded before the lookup, so the folder judges the real names: "%2e%2e" reaches Find as "..".
  const auto decoded = DecodePath(path);
  if (!decoded) return Answer(paused, 400, "Bad Request");
  std::string relative = *decoded;
  ServedFolder::Entry entry = mapping.folder->Find(relative);
  if (entry.found == ServedFolder::Found::Folder) {
    // Relative links of the folder's index resolve against the folder.
    if (relative.empty() || relative.back() != '/') {
      // Without the slash, "a.css" linked from the index of "/docs" would resolve to "/a.css"
      // instead of "/docs/a.css". The location is built from the undecoded path, so its escapes
      // survive.
      return Answer(paused, 301, "Moved Permanently", HeaderList("Location", origin + path + "/"));
    }
    relative += "index.html";
    entry = mapping.folder->Find(relative);
    // A folder that is itself named index.html counts as missing rather than being searched again.
    if (entry.found == ServedFolder::Found::Folder) entry.found = ServedFolder::Found::Missing;
  }
  if (entry.found == ServedFolder::Found::Missing) return Answer(paused, 404, "Not Found");
  // Missing and refused entries must return before Offer, which takes ownership of entry.fd.
  if (entry.found == ServedFolder::Found::Refused) return Answer(paused, 403, "Forbidden");
  VirtualHostServer::Headers headers{{"Cache-Control", "no-cache"}};
  if (mapping.kind == COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW) headers.emplace_back("Access-Control-Allow-Origin", "*");
  // The type comes from `relative`, which by now names index.html for a folder. The ticket's time
  // starts here, so the request continues right after.
  paused.continuation()["url"] = server_->Offer(entry.fd, entry.size, MimeTypeOf(relative), std::move(headers));
  paused.Continue();
}

}  // namespace engine::loader
