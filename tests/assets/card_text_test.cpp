// The album's cards print the shipped texts in frames drawn around their text boxes: her profile on
// the character card, an icon's description on the icon card. Wrapped as the cards wrap them, no line
// may reach past its box, not even a line whose closing mark hangs past the wrap width.

#include "shipped_data.h"

#include "game/view/chara_view.h"
#include "game/view/museum_view.h"

#include <gtest/gtest.h>

#include <velmora/engine/text_layout.h>

namespace velmora::assets_test {
namespace {

struct CardText {
  const char* data;  // the shipped file whose records' `detail` the card prints
  double size, wrap, box;
};

TEST(CardText, every_profile_and_description_stays_inside_its_card_box) {
  using game::CharaView;
  using game::MuseumView;
  const CardText cards[] = {
      {"avatar_data.json", CharaView::profileSize, CharaView::profileWrap, CharaView::profileBox},
      {"doll_data.json", MuseumView::detailSize, 640 - 180 - MuseumView::detailWrapShort, 640 - 180},
  };
  for (const CardText& card : cards) {
    const nlohmann::json records = loadJson(card.data);
    ASSERT_TRUE(records.is_array()) << card.data;
    for (const auto& record : records) {
      if (!record.contains("detail") || !record["detail"].is_string()) continue;
      const std::string detail = record["detail"].get<std::string>();
      const engine::TextLayout layout = engine::headlessLayout(detail, card.size, card.wrap);
      for (const engine::TextLine& line : layout.lines) {
        EXPECT_LE(line.width, card.box) << card.data << " id " << record.value("id", 0) << ": \"" << line.text
                                        << "\" is " << line.width << " wide in a box of " << card.box;
      }
    }
  }
}

}  // namespace
}  // namespace velmora::assets_test
