#include "game/controller/museum.h"

#include "game/model/doll_model.h"
#include "game/module/main_config.h"
#include "game/view/museum_view.h"

namespace velmora::game {

EventObject& MuseumScene::view() { return museum_view(); }
const char* MuseumScene::tapEvent() const { return MuseumView::tapEvent; }

void MuseumScene::build() {
  const Json& id = field(params, "id");
  // Without an id the parameters are all there is to show (the view fills in what is missing).
  Json stored = id.is_null() ? Json() : doll_model().get(id);
  record = stored.is_object() ? stored : (params.is_object() ? params : Json::object());
  museum_view().create(record);
}

void MuseumScene::destroyView() { museum_view().destroy(); }

ShareOptions MuseumScene::makeShareOptions() {
  ShareOptions options = baseShareOptions("museum");
  options.name = toText(field(record, "name"));
  options.rarity = toText(field(record, "rarity"));
  options.image = mainConfig().ImgDir + "doll/" + toText(field(record, "id")) + "/1.png";
  return options;
}

}  // namespace velmora::game
