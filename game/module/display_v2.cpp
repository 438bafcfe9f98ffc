/*
 * Lays out a text as separate, initially transparent characters and reveals them one by one. The
 * constructor does the whole layout, so revealing changes only alpha and sound. The chain runs
 * from start() through reveal(), whose fade calls reveal() for the next character, and ends in
 * finish(), which show() also reaches directly.
 */
#include "game/module/display_v2.h"

#include "game/module/main_config.h"
#include "game/module/platform.h"
#include "game/module/print.h"

#include <velmora/engine/device.h>
#include <velmora/engine/fatal.h>
#include <velmora/engine/text_layout.h>
#include <velmora/engine/transition.h>

namespace velmora::game {

// The lead byte alone decides the length: "a中" starts with bytes 97 and 228 and gives pieces of 1
// and 3 bytes. A byte outside the listed ranges counts as one piece, so the loop moves on even in
// malformed text.
std::vector<std::string> splitCharacters(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 192 && lead <= 223) length = 2;
    else if (lead >= 224 && lead <= 239) length = 3;
    else if (lead >= 240 && lead <= 247) length = 4;
    length = std::min(length, text.size() - i);
    out.emplace_back(text.substr(i, length));
    i += length;
  }
  return out;
}

Sentence::Sentence(const SentenceOptions& options) : options_(options) {
  if (!options.text) engine::fatal("Error: options.text not found!");
  static unsigned long long serial = 0;
  // A tag of its own lets a sentence cancel its fades without touching those of another.
  tag_ = "sentence-" + std::to_string(++serial);
  double width = options.width.value_or(mainConfig()._W - 100);
  group = display().newGroup(options.group);
  group->x = options.x;
  group->y = options.y;
  const std::vector<std::string> pieces = splitCharacters(*options.text);
  for (const std::string& c : pieces) {
    engine::TextDef def;
    def.parent = group;
    def.text = c;
    def.font = options.font;
    def.fontSize = options.fontSize;
    auto text = display().newText(def);
    text->anchorX = 0;
    text->anchorY = 0;
    text->alpha = 0;
    characters.push_back(text);
  }
  // Each paragraph begins with its line feed; the engine says where its lines wrap, by the
  // line-breaking rules of Chinese text, so that no line opens with a closing mark.
  std::vector<bool> wrapsBefore(pieces.size(), false);
  for (std::size_t begin = 0; begin < pieces.size();) {
    // Starting the search one past begin skips the line feed that opens the paragraph; otherwise
    // the loop would not advance. "ab\ncd" splits into pieces 0 to 1 and 2 to 4.
    std::size_t end = begin + 1;
    while (end < pieces.size() && pieces[end] != "\n") ++end;
    std::vector<char32_t> codes;
    std::vector<double> advances;
    for (std::size_t i = begin; i < end; ++i) {
      std::vector<char32_t> decoded = engine::decodeUtf8(pieces[i]);
      // Exactly one code is pushed for each piece, with a space for one that cannot be decoded, so
      // that a wrap offset plus begin is the index of a piece.
      codes.push_back(decoded.empty() ? U' ' : decoded.front());
      advances.push_back(characters[i]->width);
    }
    for (std::size_t at : engine::wrapPoints(codes, advances, width, engine::WrapRule::pen)) wrapsBefore[begin + at] = true;
    begin = end;
  }
  double penX = 0;
  double penY = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (i > 0) {
      const auto& previous = characters[i - 1];
      // Positions follow from the previous character, so the order of this loop matters.
      penX = previous->x + previous->width;
      if (wrapsBefore[i]) {
        penX = 0;
        penY = previous->y + previous->height + 5;
      }
      if (pieces[i] == "\n") {
        penX = 0;
        // Replaces the position of a wrap, if there was one. With a previous height of 24 the feed
        // moves down 12 + 6 + 10 = 28, where a wrap moves 24 + 5 = 29.
        penY = previous->y + previous->height / 2 + previous->height / 4 + 10;
        if (device().isAndroid()) VPRINT("Android space");
      }
    }
    characters[i]->x = penX;
    characters[i]->y = penY;
  }
  // Sized even without audio, so play() and stop() can index them; an empty handle means no sound
  // and channel 0 means nothing to stop.
  sounds_.resize(characters.size());
  channels_.assign(characters.size(), 0);
  if (options.audioPath) {
    // One sound per character, as the game loads them.
    for (auto& handle : sounds_) handle = audio().loadSound(*options.audioPath);
  }
}

Sentence::~Sentence() {
  // The platform may be gone before the last sentence is, so its presence is checked before the
  // transitions are used.
  if (hasPlatform()) transitions().cancel(tag_);
}

// The index is 1-based, as in stop() and reveal(); one out of range is ignored.
void Sentence::play(std::size_t i) {
  if (i < 1 || i > sounds_.size() || !sounds_[i - 1]) return;
  channels_[i - 1] = audio().play(sounds_[i - 1]);
}

void Sentence::stop(std::size_t i) {
  if (i < 1 || i > channels_.size() || channels_[i - 1] == 0) return;
  audio().stop(channels_[i - 1]);
  channels_[i - 1] = 0;
}

void Sentence::start() {
  if (characters.empty()) {
    finish();
    return;
  }
  reveal(1);
}

// Fades run strictly in sequence, so 20 characters at the default 100 ms take about 2 seconds. The
// index one past the last character ends the chain.
void Sentence::reveal(std::size_t i) {
  if (finished_) return;
  if (i > characters.size()) {
    finish();
    return;
  }
  play(i);
  engine::TransitionDef fade;
  fade.time = options_.time;
  fade.alpha = 1.0;
  fade.tag = tag_;
  // The running fade keeps the sentence alive, as its group does in the game.
  std::shared_ptr<Sentence> self = shared_from_this();
  fade.onComplete = [self, i](const engine::DisplayObjectPtr&) { self->reveal(i + 1); };
  transitions().to(characters[i - 1], std::move(fade));
}

void Sentence::finish() {
  if (finished_) return;
  // Set before the listener runs, so a listener that calls show() does not trigger itself again.
  finished_ = true;
  if (options_.listener) options_.listener();
}

void Sentence::show() {
  // Cancelled first, so that no running fade works against the full alpha set below.
  transitions().cancel(tag_);
  for (std::size_t i = 1; i <= characters.size(); ++i) {
    characters[i - 1]->alpha = 1;
    stop(i);
  }
  finish();
}

void Sentence::setFillColor(engine::Color color) {
  for (const auto& c : characters) c->fill = color;
}

std::shared_ptr<Sentence> newSentence(const SentenceOptions& options) {
  auto sentence = std::make_shared<Sentence>(options);
  // Kept out of the constructor because reveal() calls shared_from_this(), which needs an owning
  // shared_ptr. For an empty text the listener runs before this function returns.
  sentence->start();
  return sentence;
}

}  // namespace velmora::game
