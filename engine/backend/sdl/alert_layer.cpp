/*
 * Lays an alert out as a display tree and turns touches into button choices or link openings. show
 * stores the alert and calls build, which makes the whole tree anew and records the button and
 * link rectangles in content coordinates; touch tests fingers against those rectangles, so tree
 * and rectangles must come from the same build. A choice is only returned: the dialog stays up
 * until dismiss is called with its handle.
 */
#include "alert_layer.h"

#include <algorithm>

#include <velmora/engine/image_info.h>
#include <velmora/engine/text_layout.h>

namespace velmora::engine::sdl {

namespace {

constexpr double kPanelW = 540;
constexpr double kPad = 40;
constexpr double kTextW = kPanelW - 2 * kPad;
constexpr double kButtonH = 92;
constexpr double kRadius = 20;
constexpr Color kLine{219, 219, 224, 255};
constexpr Color kPressed{229, 229, 234, 255};
constexpr Color kButtonText{0, 122, 255, 255};

// A rectangle (or rounded one) covering `b` in its parent's coordinates.
template <class Shape = Rect>
std::shared_ptr<Shape> rect(const GroupPtr& parent, Bounds b, Color fill) {
  auto r = std::make_shared<Shape>();
  r->anchorX = 0;
  r->anchorY = 0;
  r->x = b.xMin;
  r->y = b.yMin;
  r->width = b.width();
  r->height = b.height();
  r->fill = fill;
  parent->insert(r);
  return r;
}

}  // namespace

// Keeps between one and three buttons, which build relies on when it divides the panel: an empty
// list becomes a single OK, and of four labels the first three stay.
void AlertLayer::show(const AlertInfo& alert, double contentW, double contentH) {
  shown_ = alert;
  if (shown_->buttons.empty()) shown_->buttons = {"OK"};
  if (shown_->buttons.size() > 3) shown_->buttons.resize(3);
  contentW_ = contentW;
  contentH_ = contentH;
  pressed_ = 0;
  build();
}

// A handle that is not the one shown is ignored, so a late dismissal of a replaced alert leaves
// its successor up.
void AlertLayer::dismiss(AlertHandle handle) {
  if (!shown_ || shown_->handle != handle) return;
  shown_.reset();
  root_.reset();
  buttons_.clear();
  highlights_.clear();
  pressed_ = 0;
}

std::optional<AlertHandle> AlertLayer::handle() const {
  if (!shown_) return std::nullopt;
  return shown_->handle;
}

// The size is stored even with no alert up. During a press pressed_ survives the rebuild, but the
// new highlights start hidden until the next touch event.
void AlertLayer::resize(double contentW, double contentH) {
  if (contentW == contentW_ && contentH == contentH_) return;
  contentW_ = contentW;
  contentH_ = contentH;
  if (shown_) build();
}

// Works from the top down: the body is filled first because its final y decides the panel's
// height, and only then can the panel be centred and the buttons placed. Later inserts paint over
// earlier ones, so the order of insertion matters throughout.
void AlertLayer::build() {
  root_ = std::make_shared<Group>();
  buttons_.clear();
  highlights_.clear();
  rect(root_, {0, 0, contentW_, contentH_}, Color{0, 0, 0, 100});

  auto panel = std::make_shared<Group>();
  root_->insert(panel);
  auto body = std::make_shared<Group>();

  // Adds one wrapped, centred text at top and returns the y just below it, so the sections stack
  // by passing y along. The height is read after font, wrap width and text are set.
  auto addText = [&](const std::string& s, std::string_view font, double size, Color c, double top) {
    auto t = std::make_shared<Text>(&measurer_);
    t->setFont(std::string(font), size);
    t->setWrapWidth(kTextW);
    t->align = TextAlign::center;
    t->setText(s);
    t->anchorX = 0.5;
    t->anchorY = 0;
    t->x = kPanelW / 2;
    t->y = top;
    t->fill = c;
    body->insert(t);
    return top + t->height;
  };
  double y = kPad;
  if (!shown_->title.empty()) y = addText(shown_->title, systemFontBold, 32, Color{17, 17, 17, 255}, y);
  if (!shown_->message.empty()) {
    if (!shown_->title.empty()) y += 14;
    // A message without a title takes the bold font, so the dialog still has a heading.
    y = addText(shown_->message, shown_->title.empty() ? systemFontBold : systemFont, 27,
                Color{60, 60, 67, 255}, y);
  }
  // The post's picture itself, fitted to the text's width and at most 300 high, in a thin frame.
  if (!shown_->picture.empty()) {
    // A picture whose size cannot be read, or is zero, is left out and takes no room.
    if (const auto size = readImageSize(shown_->picture); size && size->width > 0 && size->height > 0) {
      // The smallest limit wins and keeps the proportions: 920 × 300 scales by 0.5 to 460 × 150,
      // while a 64 × 64 icon stops at the factor 2 and becomes 128 × 128.
      const double scale = std::min({kTextW / size->width, 300.0 / size->height, 2.0});
      const double w = size->width * scale, h = size->height * scale;
      y += 20;
      rect(body, {(kPanelW - w) / 2 - 2, y - 2, (kPanelW + w) / 2 + 2, y + h + 2}, kLine);
      // A picture with transparent parts (an icon) shows on white, not on the frame's grey.
      rect(body, {(kPanelW - w) / 2, y, (kPanelW + w) / 2, y + h}, Color{255, 255, 255, 255});
      auto picture = std::make_shared<Image>();
      picture->file = shown_->picture;
      picture->path = shown_->picture;
      picture->naturalWidth = size->width;
      picture->naturalHeight = size->height;
      picture->width = w;
      picture->height = h;
      picture->anchorX = 0;
      picture->anchorY = 0;
      picture->x = (kPanelW - w) / 2;
      picture->y = y;
      body->insert(picture);
      y += h;
    }
  }
  // The link, blue and underlined line by line, as a link looks.
  Bounds linkArea{kPanelW, 1e9, 0, -1e9};
  if (!shown_->link.empty()) {
    y += 16;
    const double size = 24;
    const TextLayout lines = measurer_.measureText(TextStyle{std::string(systemFont), size}, shown_->link, kTextW);
    // The average line height places the lines one by one; the empty case avoids dividing by zero.
    const double lineH = lines.lines.empty() ? size * 1.2 : lines.height / static_cast<double>(lines.lines.size());
    for (const TextLine& l : lines.lines) {
      auto t = std::make_shared<Text>(&measurer_);
      t->setFont(std::string(systemFont), size);
      t->setText(l.text);
      t->anchorX = 0.5;
      t->anchorY = 0;
      t->x = kPanelW / 2;
      t->y = y;
      t->fill = kButtonText;
      body->insert(t);
      const double left = (kPanelW - t->width) / 2;
      rect(body, {left, y + lineH - 3, left + t->width, y + lineH - 1}, kButtonText);
      // Grows to the union of the lines, so a wrapped link has one touch area, including the space
      // beside its shorter lines.
      linkArea = {std::min(linkArea.xMin, left), std::min(linkArea.yMin, y), std::max(linkArea.xMax, left + t->width),
                  y + lineH};
      y += lineH;
    }
  }
  // An alert with no content has y = 40, which would give 72; the minimum keeps it at 80.
  const double bodyH = std::max(y + kPad - 8, 2 * kPad);
  const size_t n = shown_->buttons.size();
  const bool stacked = n > 2;
  const double buttonsH = stacked ? kButtonH * n : kButtonH;
  const double panelH = bodyH + buttonsH;
  // The panel's offset in the content area. Children of the panel use panel coordinates, so left
  // and top are added wherever a rectangle is stored for touches.
  const double left = (contentW_ - kPanelW) / 2;
  const double top = (contentH_ - panelH) / 2;

  rect<RoundedRect>(panel, {0, 0, kPanelW, panelH}, Color{250, 250, 250, 255})->cornerRadius = kRadius;
  panel->x = left;
  panel->y = top;
  link_.reset();
  // Without any link line the area keeps its inverted start values, xMin beyond xMax, and link_
  // stays empty.
  if (linkArea.xMax > linkArea.xMin) {
    link_ = Bounds{linkArea.xMin + left, linkArea.yMin + top, linkArea.xMax + left, linkArea.yMax + top};
  }

  // Pressed highlights sit under the labels; on the bottom row they follow the panel's rounded
  // corners (a rounded rectangle whose top corners are squared off by a plain one).
  for (size_t i = 0; i < n; ++i) {
    // Three buttons stack as full-width rows of 92; two share one row as halves of 270, and a
    // single one takes the full 540.
    Bounds b = stacked ? Bounds{0, bodyH + kButtonH * i, kPanelW, bodyH + kButtonH * (i + 1)}
                       : Bounds{kPanelW * i / n, bodyH, kPanelW * (i + 1) / n, bodyH + kButtonH};
    const bool bottom = !stacked || i + 1 == n;
    auto h = std::make_shared<Group>();
    panel->insert(h);
    if (bottom) {
      rect<RoundedRect>(h, b, kPressed)->cornerRadius = kRadius;
      rect(h, {b.xMin, b.yMin, b.xMax, b.yMin + kRadius}, kPressed);
    } else {
      rect(h, b, kPressed);
    }
    h->isVisible = false;
    highlights_.push_back(h);
    // Stored at the same index as its highlight; buttonAt and highlight both depend on that match.
    buttons_.push_back({b.xMin + left, b.yMin + top, b.xMax + left, b.yMax + top});
  }
  rect(panel, {0, bodyH, kPanelW, bodyH + 1.5}, kLine);
  for (size_t i = 1; i < n; ++i) {
    if (stacked) {
      rect(panel, {0, bodyH + kButtonH * i, kPanelW, bodyH + kButtonH * i + 1.5}, kLine);
    } else {
      const double x = kPanelW * i / n;
      rect(panel, {x - 0.75, bodyH, x + 0.75, bodyH + kButtonH}, kLine);
    }
  }
  // Inserted only now, since the panel's background had to wait for bodyH and must lie beneath the
  // texts.
  panel->insert(body);
  for (size_t i = 0; i < n; ++i) {
    auto t = std::make_shared<Text>(&measurer_);
    // The last button is the one a phone dialog emphasises.
    t->setFont(std::string(i + 1 == n && n > 1 ? systemFontBold : systemFont), 30);
    t->setText(shown_->buttons[i]);
    const Bounds& b = buttons_[i];
    // Back from content to panel coordinates, because the label is a child of the panel.
    t->x = (b.xMin + b.xMax) / 2 - left;
    t->y = (b.yMin + b.yMax) / 2 - top;
    t->fill = kButtonText;
    panel->insert(t);
  }
}

// Returns a 1-based index, leaving 0 to mean no button; the first match wins if neighbours share
// an edge.
int AlertLayer::buttonAt(Point p) const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].contains(p)) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Shows at most one highlight; 0 matches no button and hides them all.
void AlertLayer::highlight(int index) {
  for (size_t i = 0; i < highlights_.size(); ++i) highlights_[i]->isVisible = static_cast<int>(i) + 1 == index;
}

std::optional<int> AlertLayer::touch(TouchPhase phase, Point content) {
  if (!shown_) return std::nullopt;
  switch (phase) {
    case TouchPhase::began:
      pressed_ = buttonAt(content);
      linkPressed_ = link_ && link_->contains(content);
      highlight(pressed_);
      break;
    case TouchPhase::moved:
      // pressed_ is kept while the finger is away, so sliding back onto the same button lights it
      // again.
      highlight(pressed_ != 0 && buttonAt(content) == pressed_ ? pressed_ : 0);
      break;
    case TouchPhase::ended: {
      // Worked out before pressed_ is cleared below. Lifting on a different button chooses
      // nothing.
      const int chosen = pressed_ != 0 && buttonAt(content) == pressed_ ? pressed_ : 0;
      // The link also needs both ends of the touch inside it; opening it returns no button, so the
      // caller sees no choice.
      if (linkPressed_ && link_ && link_->contains(content) && openLink_) openLink_(shown_->link);
      linkPressed_ = false;
      pressed_ = 0;
      highlight(0);
      if (chosen) return chosen;
      break;
    }
    case TouchPhase::cancelled:
      linkPressed_ = false;
      pressed_ = 0;
      highlight(0);
      break;
  }
  return std::nullopt;
}

std::optional<Bounds> AlertLayer::linkBounds() const { return link_; }

std::optional<Bounds> AlertLayer::buttonBounds(int index) const {
  if (index < 1 || index > static_cast<int>(buttons_.size())) return std::nullopt;
  return buttons_[index - 1];
}

}  // namespace velmora::engine::sdl
