#include "game/module/library.h"

#include "game/module/main_config.h"
#include "game/module/network.h"
#include "game/module/package.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/stringutil.h"
#include "game/plugin/ads.h"

#include <velmora/engine/alert.h>
#include <velmora/engine/fatal.h>
#include <velmora/engine/http.h>
#include <velmora/engine/storage.h>
#include <velmora/engine/transition.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace velmora::game {

engine::BaseDir baseDirOf(BaseFolder base) {
  switch (base) {
    case BaseFolder::Temporary: return engine::BaseDir::temporary;
    case BaseFolder::Resource: return engine::BaseDir::resource;
    case BaseFolder::Documents: break;
  }
  return engine::BaseDir::documents;
}


std::optional<std::string> readText(const std::string& name, BaseFolder base) {
  return storage().readText(name, baseDirOf(base));
}

namespace {

struct SaveReport {
  bool told = false;
};

// Progress that cannot be saved is never passed over in silence; the player hears it once a run.
void reportUnsaved(const std::string& name, engine::StorageError error) {
  print::notice("storage: cannot save " + name + " (" + std::string(engine::storageErrorName(error)) + ")");
  SaveReport& report = package::loaded<SaveReport>();
  // The log line above is written for each failure; only the alert is limited by this flag.
  if (report.told) return;
  report.told = true;
  alerts().showAlert(engine::AlertDef{.title = "", .message = "无法保存进度。", .buttons = {"OK"}, .onComplete = {}});
}

}  // namespace

bool writeText(const std::string& name, const std::string& text, BaseFolder base) {
  engine::Storage& store = storage();
  engine::StorageError result = store.writeText(name, text, baseDirOf(base));
  if (result == engine::StorageError::ok) return true;
  // The document's folders may be missing (the first deal file); make them and try once more.
  if (std::size_t slash = name.rfind('/'); slash != std::string::npos &&
                                           store.makeDirectories(name.substr(0, slash), baseDirOf(base)) ==
                                               engine::StorageError::ok) {
    result = store.writeText(name, text, baseDirOf(base));
    if (result == engine::StorageError::ok) return true;
  }
  // The reported error is the first write's when no folder was made, the retry's otherwise. For
  // "deals/1.txt" the folder tried is "deals".
  if (base == BaseFolder::Documents) reportUnsaved(name, result);
  return false;
}

bool writeText(const std::string& name, const Json& number, BaseFolder base) {
  return writeText(name, toText(number), base);
}

std::string previousCopy(const std::string& name) { return name + ".prev"; }

bool isObject(const Json& value) { return value.is_object(); }

bool isRecordList(const Json& value) {
  // all_of is true for an empty list, so emptiness is refused separately.
  if (!value.is_array() || value.empty()) return false;
  return std::all_of(value.begin(), value.end(), [](const Json& record) { return record.is_object(); });
}

namespace {
std::optional<Json> decodedWithShape(const std::optional<std::string>& text, const DocumentShape& shape) {
  if (!text) return std::nullopt;
  std::optional<Json> decoded = json::decode(*text);
  // An empty shape function accepts whatever parses.
  if (!decoded || (shape && !shape(*decoded))) return std::nullopt;
  return decoded;
}
}  // namespace

std::optional<Json> readDocument(const std::string& name, const DocumentShape& shape) {
  // A missing, unparsable or wrongly shaped document is treated alike: the copy is tried next.
  // Nothing is repaired here; the file stays as it is until the next save.
  if (std::optional<Json> current = decodedWithShape(readText(name), shape)) return current;
  std::optional<Json> previous = decodedWithShape(readText(previousCopy(name)), shape);
  if (previous) print::notice("storage: " + name + " is unreadable; its previous good copy is used");
  return previous;
}

bool saveDocument(const std::string& name, const std::string& text, const DocumentShape& shape) {
  const std::string copy = previousCopy(name);
  std::optional<std::string> current = readText(name);
  std::optional<std::string> kept = readText(copy);
  if (decodedWithShape(current, shape)) {
    // The good version on disk becomes the copy by a rename: no second file written. A crash
    // before the new version is in leaves the copy alone, which reading falls back to.
    if (current != text && kept != current) {
      if (storage().rename(name, copy) != engine::StorageError::ok) storage().writeText(copy, *current);
    } else if (kept != current) {
      storage().writeText(copy, *current);
    }
  } else if (!decodedWithShape(kept, shape) && decodedWithShape(text, shape)) {
    // The first good version has nothing before it: it is its own previous copy.
    storage().writeText(copy, text);
  }
  return writeText(name, text);
}

bool existsDirectory(const std::optional<std::string>& name, BaseFolder base) {
  if (!name) engine::fatal("Error!: dirName is nil value");
  return storage().isDirectory(*name, baseDirOf(base));
}

void createDirectory(const std::optional<std::string>& name, BaseFolder base) {
  if (!name) engine::fatal("Error!: dirName is nil value");
  storage().makeDirectory(*name, baseDirOf(base));
  VPRINT("createDirectory", storage().root(baseDirOf(base)).string());
}

void deleteDocument(const std::optional<std::string>& name, const std::optional<std::string>& subFolder) {
  if (!name) engine::fatal("Error!: docName is nil value");
  std::string path = subFolder ? *subFolder + "/" + *name : *name;
  // A deleted document takes its previous copy with it: nothing may come back from the dead.
  storage().remove(previousCopy(path), engine::BaseDir::documents);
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
  if (storage().exists(basename(url), baseDirOf(base))) {
    done();
    return;
  }
  std::optional<std::filesystem::path> target = storage().pathFor(cacheName, baseDirOf(base));
  if (!target) return;
  fnetwork().recordSend(SentRequest{"GET", url, Json::object()});
  engine::HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.downloadTo = *target;
  request.maxBodyBytes = 16u << 20;  // a picture for the cache may be larger than an answer
  http().request(std::move(request), [done, cacheName, base](const engine::HttpResponse& response) {
    if (response.isError()) return;
    // An error page must never stand in for the picture.
    if (response.status != 200) storage().remove(cacheName, baseDirOf(base));
    done();
  });
}

namespace {
// The busy modal's two globals: its group and its spinner.
struct Modal {
  engine::GroupPtr group;
  std::shared_ptr<engine::Spinner> spinner;
};
Modal& modal() { return package::loaded<Modal>(); }

// Returning true marks the event as handled, so objects underneath do not receive it; taps and
// touches each need their own listener.
void swallow(const engine::DisplayObjectPtr& object) {
  object->addEventListener("tap", [](const engine::TouchEvent&) { return returnTrue(); });
  object->addEventListener("touch", [](const engine::TouchEvent&) { return returnTrue(); });
}
}  // namespace

std::shared_ptr<engine::Rect> createBlackFilter(double x, double y, double width, double height,
                                                const engine::GroupPtr& parent, std::optional<engine::Color> color) {
  // Rectangles are placed by their centre: x 0 and width 640 give 320.
  auto rect = display().newRect(parent, x + width / 2, y + height / 2, width, height);
  rect->fill = color.value_or(engine::Color{0, 0, 0, 220});
  swallow(rect);
  return rect;
}

void showModal() {
  Modal& state = modal();
  // Building a second modal would orphan the first group, so a repeated call does nothing; a group
  // removed elsewhere no longer counts.
  if (state.group && !state.group->isRemoved()) return;
  const double w = mainConfig()._W;
  const double h = mainConfig()._H;
  engine::Display& screen = display();
  // The group sits at the screen centre so that its scale grows around it.
  engine::GroupPtr group = screen.newGroup();
  group->name = "modal";
  group->x = w / 2;
  group->y = h / 2;
  auto layer = screen.newRect(group, 0, 0, w, h);
  layer->isVisible = false;
  // Invisible yet hit-testable: it catches input across the whole screen though only the panel is
  // drawn. Positions are relative to the group's centre, hence 0, 0.
  layer->isHitTestable = true;
  swallow(layer);
  auto panel = screen.newRoundedRect(group, 0, 0, 350, 250, 5);
  panel->fill = engine::Color{0, 0, 0, 200};
  engine::TextDef label;
  label.parent = group;
  label.text = "读取中…";
  label.x = 0;
  label.y = 80;
  label.font = std::string(engine::systemFontBold);
  label.fontSize = 30;
  screen.newText(label);
  state.spinner = screen.newSpinner(group, 0, -20, 100, 100);
  state.spinner->start();
  state.group = group;
  growIn(group);
}

void growIn(const engine::GroupPtr& group, std::function<void()> done) {
  // The small scale must be in place before the transition starts, as it grows from there.
  group->xScale = 0.2;
  group->yScale = 0.2;
  engine::TransitionDef grow;
  grow.time = 300;
  grow.xScale = 1.0;
  grow.yScale = 1.0;
  grow.easing = engine::Easing::outBack;
  if (done) grow.onComplete = [done = std::move(done)](const engine::DisplayObjectPtr&) { done(); };
  transitions().to(group, std::move(grow));
}

void hideModal() {
  Modal& state = modal();
  if (!state.group) return;
  engine::TransitionDef fade;
  fade.time = 200;
  fade.alpha = 0.0;
  fade.easing = engine::Easing::inBack;
  // The state is read again when the fade ends instead of being captured. Calling hideModal twice
  // within the 200 ms can start two fades; the later completion then finds both pointers empty,
  // which is why each is checked.
  fade.onComplete = [](const engine::DisplayObjectPtr&) {
    Modal& done = modal();
    if (done.spinner) {
      done.spinner->stop();
      done.spinner->removeSelf();
    }
    if (done.group) done.group->removeSelf();
    done.group.reset();
    done.spinner.reset();
  };
  transitions().to(state.group, std::move(fade));
}

// Stays true during the fade, as the group is removed only when it ends.
bool modalShown() { return modal().group && !modal().group->isRemoved(); }

void showRemoteAds(const std::string& adType) { ads().show(adType); }

bool returnTrue() { return true; }

std::optional<std::string> url_encode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string crlf;
  for (char c : *text) {
    // LF gains a CR before encoding, so "a b" followed by LF ends up as "a+b%0D%0A".
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string out;
  for (char c : crlf) {
    unsigned char byte = static_cast<unsigned char>(c);
    // The limit of 128 keeps locale-dependent letters out; each byte of a longer UTF-8 character
    // is escaped on its own. A literal plus becomes %2B and so cannot be taken for a space.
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

// The parentheses matter: with braces the value could end up wrapped in a one-element array
// instead of being copied.
Json deepcopy(const Json& value) { return Json(value); }

std::string changeSeconds(double seconds) {
  // Hours are dropped: 3725 seconds are 62 whole minutes, 62 modulo 60 is 2, and 5 seconds remain,
  // giving "2:05".
  auto minutes = static_cast<long long>(std::fmod(std::floor(seconds / 60), 60));
  auto secs = static_cast<long long>(std::fmod(std::floor(seconds), 60));
  return std::to_string(minutes) + ":" + (secs < 10 ? "0" : "") + std::to_string(secs);
}

}  // namespace velmora::game
