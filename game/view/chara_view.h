// The character view (View.chara_view): one growth stage of the character in a popup over a dark
// veil, with her name, her profile and the share and close buttons. It grows in, announces
// "chara_view-create-finish", and is filled by `update` with the growth stage record (the avatar
// model's "avatar_model-get-finish"). Taps are announced as "chara_view-tapEventListener".
#pragma once

#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>

#include <memory>

namespace velmora::game {

class CharaView : public EventObject {
 public:
  static constexpr const char* tapEvent = "chara_view-tapEventListener";
  /// Her profile fills a box 200 wide in the popup's 资料 frame, at size 28. It wraps one mark short
  /// of the box: a closing mark that hangs past the wrap (CJK line breaking) stays inside the frame.
  static constexpr double profileBox = 200, profileSize = 28, profileWrap = profileBox - profileSize;

  CharaView();
  ~CharaView() override;

  /// Builds the popup for growth stage `id` on top of the screen; nothing while shown.
  engine::GroupPtr create(int id);
  void update(const Json& record);
  void destroy();

  engine::GroupPtr group;
  engine::GroupPtr charaGroup;
  engine::DisplayObjectPtr popup;
  std::shared_ptr<engine::Text> nameText;
  std::shared_ptr<engine::Text> profileText;

 private:
  double popupTop() const;
  double popupBottom() const;
  Listener modelListener_;
  bool listening_ = false;
};

CharaView& chara_view();

}  // namespace velmora::game
