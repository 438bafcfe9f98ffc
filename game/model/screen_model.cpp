/*
 * Filters one flat table of rows by stage and line set, and hands the result to listeners as
 * parallel lists of texts and pictures. set and setSS share select, which fills either story or
 * short_story but always replaces the one image list, so image belongs to whichever ran last. The
 * table is loaded on the first selection and kept for later ones.
 */
#include "game/model/screen_model.h"

#include "game/controller/playerInfo.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/package.h"

#include <velmora/engine/fatal.h>

namespace velmora::game {

namespace {

// Columns are 1-based in the line file's description; a short row yields null.
const Json& column(const Json& row, std::size_t n) {
  // Static, so the returned reference stays valid after the call.
  static const Json none;
  return row.is_array() && row.size() >= n ? row[n - 1] : none;
}

bool matches(const Json& value, double wanted) {
  std::optional<Json> number = toNumber(value);
  return number && number->get<double>() == wanted;
}

}  // namespace

ScreenModel& screen_model() { return package::loaded<ScreenModel>(); }

const Json& ScreenModel::lines() {
  if (!loaded_) {
    // Set before the read, so a failed read is not tried again and the table stays empty.
    loaded_ = true;
    std::optional<std::string> text = readText(mainConfig().JsonDir + lineFile, BaseFolder::Resource);
    std::optional<Json> decoded = text ? json::decode(*text) : std::nullopt;
    lines_ = decoded && decoded->is_array() ? *decoded : Json::array();
  }
  return lines_;
}

void ScreenModel::select(const Json& stage, const Json& set, bool shortStory) {
  std::optional<Json> stageNumber = toNumber(stage);
  std::optional<Json> setNumber = toNumber(set);
  if (!stageNumber) engine::fatal("Fatal error : not found id");
  if (!setNumber) engine::fatal("Fatal error : not found ss_id");
  // The optionals are dereferenced below, so nothing may pass here without both numbers.
  if (!stageNumber || !setNumber) return;
  id = static_cast<int>(stageNumber->get<double>());
  if (shortStory) ss_id = static_cast<int>(setNumber->get<double>());

  std::vector<std::string>& texts = shortStory ? short_story : story;
  // Only the chosen text list is emptied; the other keeps its earlier lines.
  texts.clear();
  image = Json::array();
  for (const Json& row : lines()) {
    // For stage 2 and set 3, the row [1, 2, 3, "Hi", 4, 5, "", 6] matches and gives the text "Hi"
    // with bg 4, person1 5 and popup 6. Column 1 is not read.
    if (!matches(column(row, 2), stageNumber->get<double>()) || !matches(column(row, 3), setNumber->get<double>())) {
      continue;
    }
    const Json& text = column(row, 4);
    // The episode player shows "Sample" for a row without text; the popup shows nothing.
    if (text.is_null()) {
      texts.push_back(shortStory ? "" : "Sample");
    } else {
      texts.push_back(text.is_string() ? text.get<std::string>() : toText(text));
    }
    Json pictures{{"bg", column(row, 5)}, {"person1", column(row, 6)}, {"popup", column(row, 8)}};
    if (shortStory) pictures["person2"] = column(row, 7);
    // One push here for each text pushed above keeps the same index valid in both lists.
    image.push_back(std::move(pictures));
  }
  if (shortStory) {
    // The count is stored before the dispatch so that listeners can already use it.
    shortStoryNum = texts.size();
    dispatchEvent(Event{"screen_model-setSS-finish", {{"id", ss_id}}});
  } else {
    storyNum = texts.size();
    dispatchEvent(Event{"screen_model-set-finish", {{"id", id}}});
  }
}

void ScreenModel::set(const Json& stage, const Json& set) { select(stage, set, false); }

void ScreenModel::setSS(const Json& stage, const Json& set) { select(stage, set, true); }

// A record without shortStory counts as 1, so the first call stores 2.
void ScreenModel::updateSS() { playerInfo().set("shortStory", playerInfo().integer("shortStory", 1) + 1); }

// The loaded table is kept, so the next selection does not read the file again.
void ScreenModel::init() {
  story.clear();
  short_story.clear();
  image = Json::array();
}

}  // namespace velmora::game
