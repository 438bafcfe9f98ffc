#include "game/module/library.h"

#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/stringutil.h"

#include <velmora/engine/fatal.h>
#include <velmora/engine/http.h>
#include <velmora/engine/storage.h>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace velmora::game {

namespace {

engine::BaseDir baseDir(BaseFolder base) {
  switch (base) {
    case BaseFolder::Temporary: return engine::BaseDir::temporary;
    case BaseFolder::Resource: return engine::BaseDir::resource;
    case BaseFolder::Documents: break;
  }
  return engine::BaseDir::documents;
}

}  // namespace

std::optional<std::string> readText(const std::string& name, BaseFolder base) {
  return storage().readText(name, baseDir(base));
}

void writeText(const std::string& name, const std::string& text, BaseFolder base) {
  engine::Storage& store = storage();
  if (store.writeText(name, text, baseDir(base)) == engine::StorageError::ok) return;
  // The document's folders may be missing (the first deal file); make them and try once more.
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return;
  if (store.makeDirectories(name.substr(0, slash), baseDir(base)) != engine::StorageError::ok) return;
  store.writeText(name, text, baseDir(base));
}

void writeText(const std::string& name, const Json& number, BaseFolder base) {
  writeText(name, toText(number), base);
}

bool existsDirectory(const std::optional<std::string>& name, BaseFolder base) {
  if (!name) engine::fatal("Error!: dirName is nil value");
  return storage().isDirectory(*name, baseDir(base));
}

void createDirectory(const std::optional<std::string>& name, BaseFolder base) {
  if (!name) engine::fatal("Error!: dirName is nil value");
  storage().makeDirectory(*name, baseDir(base));
  VPRINT("createDirectory", storage().root(baseDir(base)).string());
}

void deleteDocument(const std::optional<std::string>& name, const std::optional<std::string>& subFolder) {
  if (!name) engine::fatal("Error!: docName is nil value");
  std::string path = subFolder ? *subFolder + "/" + *name : *name;
  if (storage().remove(path, engine::BaseDir::documents) == engine::StorageError::ok) {
    VPRINT("deleteDocument: file removed");
  } else {
    VPRINT("deleteDocument: file does not exist");
  }
}

std::vector<std::string> listDocuments(const std::string& folder) {
  return storage().list(folder, engine::BaseDir::documents);
}

void checkDownload(const std::string& url, std::function<void()> completion, BaseFolder base,
                   const std::string& prefix) {
  auto done = [completion] {
    if (completion) completion();
  };
  if (!startsWith(url, "http://")) {
    done();
    return;
  }
  std::string cacheName = prefix + basename(url);
  if (storage().exists(basename(url), baseDir(base))) {
    done();
    return;
  }
  std::optional<std::filesystem::path> target = storage().pathFor(cacheName, baseDir(base));
  if (!target) return;
  engine::HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.downloadTo = *target;
  http().request(std::move(request), [done, cacheName, base](const engine::HttpResponse& response) {
    if (response.isError()) return;
    // An error page must never stand in for the picture.
    if (response.status != 200) storage().remove(cacheName, baseDir(base));
    done();
  });
}

bool returnTrue() { return true; }

std::optional<std::string> url_encode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string crlf;
  for (char c : *text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string out;
  for (char c : crlf) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 128 && (std::isalnum(byte) || byte == ' ')) {
      out += byte == ' ' ? '+' : c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      out += hex;
    }
  }
  return out;
}

Json deepcopy(const Json& value) { return Json(value); }

std::string changeSeconds(double seconds) {
  auto minutes = static_cast<long long>(std::fmod(std::floor(seconds / 60), 60));
  auto secs = static_cast<long long>(std::fmod(std::floor(seconds), 60));
  return std::to_string(minutes) + ":" + (secs < 10 ? "0" : "") + std::to_string(secs);
}

}  // namespace velmora::game
