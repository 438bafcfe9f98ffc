// What both HTTP implementations (libcurl on the desktop, the page's fetch in the browser) do with
// a finished download: the answer's body goes atomically to the requested file, or the request
// fails as one that got no answer.
#pragma once

#include "velmora/engine/http.h"
#include "velmora/engine/storage.h"

namespace velmora::engine {

inline void storeDownload(const HttpRequest& request, HttpResponse& out) {
  if (!request.downloadTo || out.status < 0) return;
  if (writeFileAtomic(*request.downloadTo, out.body) == StorageError::ok) {
    out.file = request.downloadTo;
  } else {
    out.status = httpNoConnection;
    out.errorMessage = "cannot write the download to " + request.downloadTo->string();
  }
  out.body.clear();
}

}  // namespace velmora::engine
