// The album view (View.album_view): the background, the header's status bar, the rate plate with
// the open tab's percentage and the review button, the open tab's panel picture, the three tab
// buttons, the scroll view of cells and the footer. It draws a tab's cells when that tab's model
// announces its list and the rate when it announces its count; every tap of a cell, a tab or the
// review button is announced as "album_view-tapEventListener" with the value and the cell's record.
#pragma once

#include "game/controller/footer.h"
#include "game/controller/header.h"
#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/scroll_view.h>

#include <array>
#include <memory>
#include <string>

namespace velmora::game {

class AlbumView : public EventObject {
 public:
  static constexpr const char* tapEvent = "album_view-tapEventListener";
  /// The rate's size and its centre below the rate plate's centre, inside the plate's pink field.
  static constexpr double rateSize = 30;
  static constexpr double rateFieldDy = 12;

  AlbumView();
  ~AlbumView() override;

  /// Builds the screen with `tab` ("growth", "doll" or "story") open; nothing when built.
  engine::GroupPtr create(const std::string& tab, const engine::GroupPtr& parent = nullptr);
  void destroy();
  /// 1 = pressed, 0 = normal.
  void changeGrowthBtn(int state);
  void changeDollBtn(int state);
  void changeStoryBtn(int state);
  void createGrowthContents(const Json& list);
  void createDollContents(const Json& list);
  void createStoryContents(const Json& list);
  /// The rate of `kind` becomes count / total × 100 ("%3.1f"), when `kind` is the open tab.
  void updateRate(double count, const std::string& kind);

  /// "%3.1f" of count / total × 100; 0.0 without a total.
  static std::string rateText(double count, double total);
  /// "第N话" below 17, "番外篇N" (N = id - 16) from 17 on, three spaces, then the title.
  static std::string storyLabel(int id, const std::string& title);

  engine::GroupPtr group;
  std::shared_ptr<engine::ScrollView> scroll;
  std::shared_ptr<engine::Text> rate;
  engine::DisplayObjectPtr tabPicture;
  std::shared_ptr<HeaderBar> header;
  std::shared_ptr<FooterBar> footer;
  /// The tab whose cells are shown.
  std::string openTab;

 private:
  struct TabButton {
    std::shared_ptr<engine::Rect> normal;
    std::shared_ptr<engine::Rect> pressed;
  };
  void modelEvent(const Event& event);
  void setButton(TabButton& button, int state);
  void showTab(const std::string& tab);
  void placeTabPicture(const std::string& tab);
  engine::DisplayObjectPtr cellFrame(const engine::GroupPtr& cell, const std::string& image, const std::string& value,
                                     const Json& record);
  void fitScroll();

  std::array<TabButton, 3> buttons_{};
  /// Holds the open tab's panel picture, under the tab buttons.
  engine::GroupPtr tabLayer_;
  Listener modelListener_;
  bool listening_ = false;
};

AlbumView& album_view();

}  // namespace velmora::game
