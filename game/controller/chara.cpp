/*
 * One stage number, read from the overlay's params with 1 as the fallback, picks the view to
 * create, the avatar record to request and the name and banner image to share.
 */
#include "game/controller/chara.h"

#include "game/model/avatar_model.h"
#include "game/module/main_config.h"
#include "game/view/chara_view.h"

namespace velmora::game {

EventObject& CharaScene::view() { return chara_view(); }
const char* CharaScene::tapEvent() const { return CharaView::tapEvent; }

int CharaScene::stageId() const {
  std::optional<Json> id = toNumber(field(params, "id"));
  return id ? static_cast<int>(id->get<double>()) : 1;
}

void CharaScene::build() {
  chara_view().create(stageId());
  // The avatar model announces the record; the view fills itself from that announcement.
  avatar_model().get(stageId());
}

void CharaScene::destroyView() { chara_view().destroy(); }

ShareOptions CharaScene::makeShareOptions() {
  ShareOptions options = baseShareOptions("chara");
  // Stage ids count from 1 and the array from 0, so id 3 reads element 2. An id outside the array,
  // or data that is not an array, gives a null record instead of an out-of-range read.
  Json record = avatar_model().data.is_array() && stageId() >= 1 &&
                        static_cast<std::size_t>(stageId()) <= avatar_model().data.size()
                    ? avatar_model().data[static_cast<std::size_t>(stageId()) - 1]
                    : Json();
  options.name = toText(field(record, "name"));
  options.image = mainConfig().ImgDir + "share/banner/" + std::to_string(stageId()) + ".jpg";
  return options;
}

}  // namespace velmora::game
