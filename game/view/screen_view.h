// The story view (View.screen_view): the full-screen episode player that reveals one line at a
// time over its pictures, the lap-end picture, and the short-story popup the charge screen shows at
// the meter's thresholds. It only draws and reports taps; the story scene and the charge scene
// decide what a tap does.
#pragma once

#include "game/module/display_v2.h"
#include "game/module/json.h"
#include "game/module/object.h"

#include <velmora/engine/display.h>
#include <velmora/engine/timer.h>

#include <map>
#include <memory>
#include <string>

namespace velmora::game {

class ScreenView : public EventObject {
 public:
  ScreenView();
  ~ScreenView() override;

  /// A fresh root group with an empty scene group; the line counter goes back to 1.
  engine::GroupPtr init(const engine::GroupPtr& parent = nullptr);
  /// Rebuilds the episode player inside the root group.
  void create();
  /// Shows the next line, or announces "screen_view-gotoStory-finished" after the last.
  void moveStory();
  void showPopup(int n);
  void hidePopup();
  /// The short-story popup with one line and its picture record.
  void showStoryPopup(const std::string& text, const Json& pictures);
  void hideStoryPopup();
  void destroy();

  /// The typewriter of the line on screen (the scene's "popup" tap shows it whole).
  std::shared_ptr<Sentence> text;
  /// The number of the next line to show.
  int count = 1;
  engine::GroupPtr group;
  engine::GroupPtr sceneGroup;
  engine::GroupPtr popupGroup;
  engine::GroupPtr storyPopopGroup;
  /// The short story's typewriter.
  std::shared_ptr<Sentence> detail;

 private:
  struct Line {
    std::shared_ptr<Sentence> text;
    std::vector<engine::DisplayObjectPtr> pictures;
  };
  void selectorEvent(const Event& event);
  void setTargets(const std::string& value, int line);
  void removeLine(int n);
  void releaseLines();
  engine::TouchListener tapListener(const std::string& fallbackValue);

  Listener selectorListener_;
  engine::GroupPtr pictureLayer_;
  engine::GroupPtr textLayer_;
  engine::DisplayObjectPtr background_;
  engine::DisplayObjectPtr textBox_;
  int targetLine_ = 0;
  std::map<int, Line> lines_;
  engine::DisplayObjectPtr storyPanel_;
  engine::DisplayObjectPtr talkMark_;
  engine::TimerHandle blink_;
  // The episode player's talk mark: it hops at the text box's corner once a line is typed out,
  // saying that a tap goes on.
  engine::DisplayObjectPtr episodeMark_;
  engine::TimerHandle hop_;
  double episodeMarkY_ = 0;
  void showEpisodeMark();
  void hideEpisodeMark();
};

ScreenView& screen_view();

}  // namespace velmora::game
