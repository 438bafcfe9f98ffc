// The global helpers of Module.library.library: text documents and folders in the app's base
// folders, the busy modal, the touch-blocking filter, URL encoding, deep copy, the minutes-and-
// seconds formatter, the download-once cache and the reactions to the server's popup and ad hints.
#pragma once

#include "game/module/json.h"

#include <velmora/engine/display.h>
#include <velmora/engine/storage.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::game {

enum class BaseFolder { Documents, Temporary, Resource };

/// The engine's name for a base folder.
engine::BaseDir baseDirOf(BaseFolder base);

/// The whole document, or nothing when it cannot be opened.
std::optional<std::string> readText(const std::string& name, BaseFolder base = BaseFolder::Documents);
/// Replaces the document (atomically); creates the missing folders of its path and tries once more.
/// A document of the documents folder that still cannot be written (a folder where the file should
/// be, a full disk) is reported: in the log every time, to the player once per run ("无法保存进度。").
/// False when nothing was written.
bool writeText(const std::string& name, const std::string& text, BaseFolder base = BaseFolder::Documents);
bool writeText(const std::string& name, const Json& number, BaseFolder base = BaseFolder::Documents);

/// What a document must decode to for the game to take it.
using DocumentShape = std::function<bool(const Json&)>;
/// The name of the previous good copy kept beside a document ("playerInfo.txt.prev").
std::string previousCopy(const std::string& name);
/// A document of the documents folder decoded, when it has its shape; otherwise its previous good
/// copy when that has; otherwise nothing (the caller falls back on its defaults or shipped data).
std::optional<Json> readDocument(const std::string& name, const DocumentShape& shape);
/// Rewrites the document, first keeping the one it replaces as the previous good copy when that
/// one has the shape (both written atomically; a first version is its own copy). False when the
/// document could not be written.
bool saveDocument(const std::string& name, const std::string& text, const DocumentShape& shape);
/// Shapes shared by the documents.
bool isObject(const Json& value);
/// A non-empty list of objects.
bool isRecordList(const Json& value);
/// A missing name is fatal ("Error!: dirName is nil value").
bool existsDirectory(const std::optional<std::string>& name, BaseFolder base = BaseFolder::Documents);
void createDirectory(const std::optional<std::string>& name, BaseFolder base = BaseFolder::Documents);
/// Removes documents/[subFolder/]name and its previous good copy; a missing name is fatal
/// ("Error!: docName is nil value").
void deleteDocument(const std::optional<std::string>& name, const std::optional<std::string>& subFolder = std::nullopt);
/// The names in a folder of the documents folder (no "." and ".."); empty when it does not exist.
std::vector<std::string> listDocuments(const std::string& folder);

/// Fetches an "http://" URL once into the base folder under prefix + basename(url), then calls the
/// completion; a cached file calls it at once; a non-200 answer leaves no file but still calls it;
/// a network error calls nothing.
void checkDownload(const std::string& url, std::function<void()> completion = {},
                   BaseFolder base = BaseFolder::Temporary, const std::string& prefix = "");

/// A rectangle over (x, y, width, height) that swallows taps and touches, filled with the colour or
/// black at alpha 220; inserted into the parent when one is given.
std::shared_ptr<engine::Rect> createBlackFilter(double x, double y, double width, double height,
                                                const engine::GroupPtr& parent = nullptr,
                                                std::optional<engine::Color> color = std::nullopt);

/// Scales the group from 0.2 to full size in 300 ms with an overshoot (the modal and the popups);
/// `done` runs once it is full size.
void growIn(const engine::GroupPtr& group, std::function<void()> done = {});

void showModal();
void hideModal();
bool modalShown();

/// True; the listener of backgrounds that must swallow input.
bool returnTrue();

/// LF to CR LF, every byte but ASCII letters, digits and space to %XX, then spaces to "+".
std::optional<std::string> url_encode(const std::optional<std::string>& text);
Json deepcopy(const Json& value);
/// "m:ss" with minutes modulo 60.
std::string changeSeconds(double seconds);

/// Shows the ad of that type through ad mediation (the `ads_type` hint of a server answer).
void showRemoteAds(const std::string& adType);
/// Fetches a popup description from the URL and shows it (the `remote_popup` hint).
void showRemotePopup(const std::string& url);

}  // namespace velmora::game
