#pragma once
/// \file
/// The display tree: groups and the objects drawn inside them. Objects are reference-counted
/// handles parented in groups; the tree is drawn back to front, children in insertion order.
///
/// Positions are content units of the 640-wide content area. An object's (x, y) is where its
/// anchor point sits in its parent's coordinates; anchors run 0..1 over the object's own size
/// (default 0.5, the centre). Groups have no size of their own: their children are laid out
/// around the group's origin, unless `anchorChildren` is set.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/engine/geometry.h"
#include "velmora/engine/listener_list.h"
#include "velmora/engine/storage.h"

namespace velmora::engine {

class DisplayObject;
class Group;
class Backend;
class ScrollView;
class WebView;
struct ScrollViewDef;
using DisplayObjectPtr = std::shared_ptr<DisplayObject>;
using GroupPtr = std::shared_ptr<Group>;

enum class ObjectKind { group, image, text, rect, roundedRect, circle, spinner, webView, scrollView };

/// Name of a kind as the headless tree dump writes it ("group", "image", …).
std::string_view kindName(ObjectKind kind);

enum class TouchPhase { began, moved, ended, cancelled };
std::string_view phaseName(TouchPhase phase);

/// A "touch" or "tap" event. Coordinates are content coordinates.
struct TouchEvent {
  std::string name{};  ///< "touch" or "tap"
  TouchPhase phase = TouchPhase::began;  ///< touch events only
  double x = 0;
  double y = 0;
  double xStart = 0;  ///< where the finger went down
  double yStart = 0;
  int numTaps = 1;  ///< tap events: 2 for a second tap close in time and place
  int id = 0;       ///< finger id
  double time = 0;  ///< ms since start
  DisplayObjectPtr target{};  ///< the object the listener is attached to
};

/// Returns true to consume the event: objects beneath it then do not receive it.
using TouchListener = std::function<bool(const TouchEvent&)>;

enum class TextAlign { left, center, right };

/// Font names understood by every backend besides a font file path.
inline constexpr std::string_view systemFont = "system";
inline constexpr std::string_view systemFontBold = "system-bold";

/// Base of every object in the tree. Plain fields are read and written directly, as the game
/// does; changes take effect on the next frame.
class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  ObjectKind kind() const { return kind_; }

  double x = 0;
  double y = 0;
  double anchorX = 0.5;
  double anchorY = 0.5;
  double xScale = 1;  ///< negative mirrors
  double yScale = 1;
  double rotation = 0;  ///< degrees, clockwise
  double alpha = 1;     ///< 0..1; an object at alpha 0 still takes touches
  bool isVisible = true;  ///< invisible objects (and their children) are neither drawn nor hit
  bool isHitTestable = false;  ///< lets an invisible object take touches anyway
  /// Size of the object itself (image, text, shape, web view, scroll view viewport); 0 for groups.
  double width = 0;
  double height = 0;
  /// Fill colour of shapes, tint of images, colour of text.
  Color fill{};
  std::string name{};   ///< free label; the headless runner finds objects by it
  std::string value{};  ///< tap value of a control, dispatched by the game's views

  void setFillColor(Color c) { fill = c; }

  Group* parent() const { return parent_; }
  /// Removes the object (and its children) from the tree for good. Listeners stop; running
  /// transitions on it end without completing; its handle stays valid.
  void removeSelf();
  bool isRemoved() const { return removed_; }
  /// Moves to the top / bottom of the parent's children.
  void toFront();
  void toBack();

  /// Local rectangle of the object itself, anchors applied (empty for groups).
  Bounds localBox() const;
  /// Transform from this object's coordinates to its parent's children coordinates.
  Transform localTransform() const;
  /// Transform from this object's coordinates to content coordinates.
  Transform worldTransform() const;
  /// Bounds of the object and its children in content coordinates.
  Bounds contentBounds() const;
  double contentWidth() const { return contentBounds().width(); }
  double contentHeight() const { return contentBounds().height(); }
  Point localToContent(Point local) const;
  Point contentToLocal(Point content) const;
  /// Product of the alphas from the stage down to this object.
  double worldAlpha() const;
  /// Visible itself and every ancestor, and attached to the stage.
  bool isVisibleInTree() const;
  /// Attached to a stage (through its ancestors) and not removed.
  bool isOnStage() const;

  /// Registers a "tap" or "touch" listener. Listeners of one object run in registration order
  /// until one returns true. Any other name is a programming error.
  ListenerId addEventListener(std::string_view eventName, TouchListener listener);
  void removeEventListener(ListenerId id);
  bool hasListener(std::string_view eventName) const;
  /// Runs this object's listeners of the event's name; true when one consumed it.
  bool dispatchTouch(TouchEvent event);

 protected:
  explicit DisplayObject(ObjectKind kind) : kind_(kind) {}
  virtual void markRemoved();

 private:
  friend class Group;
  struct Listener {
    ListenerId id;
    bool tap;
    TouchListener fn;
  };
  ObjectKind kind_{};
  Group* parent_ = nullptr;
  bool removed_ = false;
  std::vector<Listener> listeners_{};
};

/// A container; children are drawn in order, the last on top.
class Group : public DisplayObject {
 public:
  Group() : DisplayObject(ObjectKind::group) {}

  /// Lays the children out so that the group's anchor applies to their joint bounds.
  bool anchorChildren = false;
  /// Optional clipping rectangle in the group's own coordinates (scroll views use it).
  std::optional<Bounds> clip{};

  /// Appends (or moves) `child` to the top. Inserting a removed object is a programming error.
  void insert(const DisplayObjectPtr& child);
  /// Inserts at a 0-based index (clamped to the number of children).
  void insert(std::size_t index, const DisplayObjectPtr& child);
  std::size_t numChildren() const { return children_.size(); }
  /// 0-based child access.
  const DisplayObjectPtr& child(std::size_t index) const { return children_.at(index); }
  const std::vector<DisplayObjectPtr>& children() const { return children_; }
  /// Removes every child (as removeSelf does).
  void removeAll();

  /// Offset applied to the children on top of the group's transform (scroll position, anchoring).
  virtual Point childOffset() const;
  /// Transform from the children's coordinates to content coordinates.
  Transform childrenTransform() const;
  /// Joint bounds of the children in the group's own coordinates (before childOffset);
  /// nullopt without children.
  std::optional<Bounds> childrenLocalBounds() const;

 protected:
  explicit Group(ObjectKind kind) : DisplayObject(kind) {}
  void markRemoved() override;

 private:
  friend class DisplayObject;
  friend class Display;
  void detach(DisplayObject* child);
  bool isStage_ = false;
  std::vector<DisplayObjectPtr> children_{};
};

/// A picture from a file. `width`/`height` start at the natural size (or the requested size).
class Image : public DisplayObject {
 public:
  Image() : DisplayObject(ObjectKind::image) {}
  std::string path{};            ///< as requested (relative to its base folder)
  std::string file{};            ///< resolved file the backend loads
  int naturalWidth = 0;
  int naturalHeight = 0;
};

class Text : public DisplayObject {
 public:
  explicit Text(Backend* measurer) : DisplayObject(ObjectKind::text), measurer_(measurer) {}
  const std::string& text() const { return text_; }
  const std::string& font() const { return font_; }
  double fontSize() const { return fontSize_; }
  /// Wrap width (0: one line per line feed, no wrapping).
  double wrapWidth() const { return wrapWidth_; }
  TextAlign align = TextAlign::left;
  bool embossed = false;
  /// Each setter re-measures `width`/`height` through the backend's text metric.
  void setText(std::string text);
  void setFont(std::string font, double fontSize);
  void setWrapWidth(double wrapWidth);

 private:
  friend class Display;
  void measure();
  Backend* measurer_;
  std::string text_{};
  std::string font_{systemFont};
  double fontSize_ = 24;
  double wrapWidth_ = 0;
  std::optional<double> fixedHeight_{};
};

/// Rectangles, rounded rectangles and circles share fill and stroke.
class Shape : public DisplayObject {
 public:
  Color stroke{0, 0, 0, 0};
  double strokeWidth = 0;

 protected:
  explicit Shape(ObjectKind kind) : DisplayObject(kind) {}
};

class Rect : public Shape {
 public:
  Rect() : Shape(ObjectKind::rect) {}
};

class RoundedRect : public Shape {
 public:
  RoundedRect() : Shape(ObjectKind::roundedRect) {}
  double cornerRadius = 0;
};

/// A circle; `width` = `height` = 2 × radius.
class Circle : public Shape {
 public:
  Circle() : Shape(ObjectKind::circle) {}
  double radius() const { return width / 2; }
};

/// The busy spinner (activity indicator): drawn turning while started.
class Spinner : public DisplayObject {
 public:
  Spinner() : DisplayObject(ObjectKind::spinner) {}
  void start() { animating_ = true; }
  void stop() { animating_ = false; }
  bool isAnimating() const { return animating_; }

 private:
  bool animating_ = false;
};

struct ImageDef {
  GroupPtr parent{};  ///< nullptr: the stage
  std::string path{};
  BaseDir base = BaseDir::resource;  ///< ignored for absolute paths
  double x = 0;
  double y = 0;
  std::optional<double> width{};  ///< display size instead of the natural size
  std::optional<double> height{};
};

struct TextDef {
  GroupPtr parent{};
  std::string text{};
  double x = 0;
  double y = 0;
  double width = 0;  ///< wrap width; 0 = no wrapping
  double height = 0;  ///< 0 = measured; otherwise a fixed box height
  std::string font{systemFont};
  double fontSize = 24;
  TextAlign align = TextAlign::left;
  Color color{255, 255, 255, 255};
};

/// Factory of display objects and owner of the stage (the root group).
class Display {
 public:
  Display(Backend& backend, const Storage& storage, double contentWidth, double contentHeight);

  const GroupPtr& stage() const { return stage_; }
  double contentWidth() const { return contentWidth_; }
  double contentHeight() const { return contentHeight_; }

  GroupPtr newGroup(const GroupPtr& parent = nullptr);
  /// nullptr (and a log line) when the file is missing or not a PNG/JPEG picture.
  std::shared_ptr<Image> newImage(const ImageDef& def);
  std::shared_ptr<Image> newImage(const GroupPtr& parent, std::string_view path, double x = 0, double y = 0);
  std::shared_ptr<Text> newText(const TextDef& def);
  /// (x, y) is the centre, as for every new object (anchors 0.5).
  std::shared_ptr<Rect> newRect(const GroupPtr& parent, double x, double y, double width, double height);
  std::shared_ptr<RoundedRect> newRoundedRect(const GroupPtr& parent, double x, double y, double width,
                                              double height, double cornerRadius);
  std::shared_ptr<Circle> newCircle(const GroupPtr& parent, double x, double y, double radius);
  std::shared_ptr<Spinner> newSpinner(const GroupPtr& parent, double x, double y, double width, double height);
  std::shared_ptr<ScrollView> newScrollView(const ScrollViewDef& def);
  /// (x, y) is the centre. The backend is told about it on the next frame.
  std::shared_ptr<WebView> newWebView(const GroupPtr& parent, double x, double y, double width, double height);

  /// Frame step: advances scroll animations.
  void update(double nowMs);
  /// The web views made so far that still exist (removed ones included until they are freed).
  std::vector<std::shared_ptr<WebView>> webViews();

  /// Inserts into `parent`, or the stage when parent is null. Used by the other factories.
  void place(const GroupPtr& parent, const DisplayObjectPtr& object);

 private:
  Backend& backend_;
  const Storage& storage_;
  double contentWidth_;
  double contentHeight_;
  GroupPtr stage_{};
  std::vector<std::weak_ptr<ScrollView>> scrollViews_{};
  std::vector<std::weak_ptr<WebView>> webViews_{};
};

}  // namespace velmora::engine
