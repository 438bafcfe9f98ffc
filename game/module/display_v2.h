// The typewriter text (Module.display.display-v2, `newSentence`): the text is cut into UTF-8
// characters, each its own text object laid out at a moving pen, and revealed one after another:
// each character fades in over `time` ms (playing its sound if one is given) and starts the next
// when its fade completes; `listener` runs once, after the last or when show() cuts the chain.
#pragma once

#include <velmora/engine/audio.h>
#include <velmora/engine/display.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::game {

struct SentenceOptions {
  std::optional<std::string> text;  ///< required: "Error: options.text not found!"
  engine::GroupPtr group;
  double x = 0;
  double y = 0;
  std::optional<double> width;  ///< default _W - 100
  std::string font{engine::systemFont};
  double fontSize = 24;
  int time = 100;
  std::function<void()> listener;
  std::optional<std::string> audioPath;
};

/// UTF-8 characters by their lead byte; a sequence cut short at the end is taken as far as it goes.
std::vector<std::string> splitCharacters(std::string_view text);

class Sentence : public std::enable_shared_from_this<Sentence> {
 public:
  explicit Sentence(const SentenceOptions& options);
  ~Sentence();

  void play(std::size_t i);
  void stop(std::size_t i);
  /// Everything at once: fades cancelled, sounds stopped, listener called (once).
  void show();
  void setFillColor(engine::Color color);
  /// Starts the reveal chain with character 1.
  void start();
  /// Every character shown (the listener has run).
  bool finished() const { return finished_; }

  engine::GroupPtr group;
  std::vector<std::shared_ptr<engine::Text>> characters;

 private:
  void reveal(std::size_t i);
  void finish();

  SentenceOptions options_;
  std::string tag_;
  std::vector<engine::SoundHandle> sounds_;
  std::vector<int> channels_;
  bool finished_ = false;
};

/// Builds the sentence and starts its reveal.
std::shared_ptr<Sentence> newSentence(const SentenceOptions& options);

}  // namespace velmora::game
