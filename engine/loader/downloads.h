#pragma once
// The page's downloads. Document responses are held at the response stage
// of the page's Fetch interception (fetch_interception.h); one that asks to
// be saved (Content-Disposition: attachment) or has a type the browser does
// not show as a page becomes a download: the engine takes its body over as a
// stream, ends the navigation without leaving the page, and raises
// DownloadStarting with an operation (download_operation.h) that writes the
// file at its own pace. The proposed path is a free name in the downloads
// folder (downloads_folder.h), built from the server's suggested name
// reduced to a plain file name (download_names.h).
//
// Downloads the browser makes itself (an <a download> link, a blob or data
// address; they never pass the response stage) are written by the browser
// into a folder of the profile and followed through its download events; they
// cannot pause. The file moves to its place when complete.
//
// Ending a navigation ends its transfer. Where the server takes ranges and
// is not on this machine or a private network, the navigation ends at once
// and the rest of the body comes by a range request; otherwise the
// navigation waits until the body is read (a page may not fetch a local
// address unless it is local itself).
//
// Where the server takes ranges, the body comes over a connection of the
// engine's own when it can (direct_transfer.h), with the headers the
// browser's request had; the browser's response is held until the server's
// answer fits, and taken as above when it does not.
//
// Resuming after the connection broke asks for the rest with a range
// request, over that connection again where it served; else an isolated world of the page fetches a reserved address, which
// the request stage turns into the download's own address with a Range
// header, and whose response goes back to the operation.
//
// Saving an address the page shows (its context menu's "save as" items)
// takes the same path: an http address is fetched again from that world
// through a reserved address, and its response becomes a download as a
// document's would; a data or blob address is saved by the browser, as a
// link with a download attribute is.

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/loader/download_operation.h"
#include "engine/loader/fetch_interception.h"
#include "engine/loader/lifetime.h"
#include "engine/loader/page_events.h"
#include "engine/loader/page_session.h"

namespace engine::loader {

class Downloads {
 public:
  // What the browser saves itself goes to a folder of `userDataFolder`;
  // `browserArguments` say whether its requests take routes of their own.
  Downloads(PageSession& session, PageEvents& events, FetchInterception& fetch, const std::string& userDataFolder,
            std::vector<std::string> browserArguments);
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;
  ~Downloads();

  // Whether a document response with these status, headers (lower-case
  // names) is saved rather than shown.
  static bool IsDownload(int status, const nlohmann::json& headers);

  // Whether Save can save what the address names.
  static bool CanSave(const std::string& url);
  // Saves what `url` names as a download: DownloadStarting comes with that
  // address, and the file lands as any download's. False when it cannot.
  bool Save(const std::string& url);

 private:
  using Json = nlohmann::json;
  void OnRequestPaused(const std::shared_ptr<PausedRequest>& request);
  void OnWillBegin(const Json& params);
  void OnProgress(const Json& params);
  void OnDocumentResponse(const std::shared_ptr<PausedRequest>& request, const Json& headers, std::string url);
  void FetchToSave(const std::string& url, int redirects);
  void OnSaveRequest(PausedRequest& request, const std::string& saveId);
  void OnSaveResponse(const std::shared_ptr<PausedRequest>& request, const Json& headers, const std::string& saveId);
  // A save that got nothing to write still raises DownloadStarting, and ends
  // interrupted for `reason`.
  void Refuse(const std::string& url, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);
  // Runs `script` in an isolated world of the top document; `done` has its
  // answer, or the failure to make the world.
  void EvaluateInWorld(const std::string& script, std::function<void(const PageSession::Response&)> done);
  void OnRangeRequest(PausedRequest& request, const std::string& operationId);
  void OnRangeResponse(const std::shared_ptr<PausedRequest>& request, const Json& headers,
                       ComPtr<DownloadOperation> operation);
  void Begin(ComPtr<DownloadOperation> operation);
  void FetchRange(DownloadOperation& operation, std::int64_t offset);
  DownloadOperation* Find(const std::string& id) const;
  void Prune();

  PageSession& session_;
  PageEvents& events_;
  const std::string browserFolder_;  // empty: the browser's own downloads are refused
  const std::vector<std::string> browserArguments_;
  std::vector<ComPtr<DownloadOperation>> operations_;  // until they finish
  // operation id -> offset and attempt, until its request comes
  std::map<std::string, std::pair<std::int64_t, int>> rangesAsked_;
  int rangeAttempts_ = 0;
  std::set<std::string> frames_;  // the page's frames below its top one
  std::vector<PageSession::Registration> registrations_;
  std::map<std::string, std::string> rangeRequests_;   // request id -> operation id, until its response
  int saves_ = 0;
  struct SaveAsked {
    std::string url;
    int redirects = 0;  // followed so far
  };
  std::map<std::string, SaveAsked> savesAsked_;      // save id -> what it fetches, until its response
  std::map<std::string, std::string> saveRequests_;  // request id -> save id, until its response
  Lifetime lifetime_;
};

}  // namespace engine::loader
