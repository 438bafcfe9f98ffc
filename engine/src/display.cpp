/*
 * Builds the tree of display objects and answers questions about its geometry, visibility and
 * touches. Groups own their children through shared pointers, while a child points back to its
 * parent with a raw pointer that `insert` and `detach` keep in step. Positions and bounds are
 * worked out from the tree on every call, so a change to a parent shows at once in its
 * descendants. Removal is final: it marks the whole subtree, drops its listeners and bars it from
 * being inserted again. `Display` makes the objects, puts them under a parent or the stage, and
 * remembers scroll and web views only weakly.
 */
#include "velmora/engine/display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "velmora/engine/backend.h"
#include "velmora/engine/fatal.h"
#include "velmora/engine/image_info.h"
#include "velmora/engine/scroll_view.h"
#include "velmora/engine/web_view.h"

namespace velmora::engine {
namespace {

// Bounds of `object` in the space that `toSpace` maps the object's parent coordinates into.
std::optional<Bounds> boundsIn(const DisplayObject& object, const Transform& toSpace) {
  const Transform t = toSpace * object.localTransform();
  // Decided before the group cast, so a scroll view counts with its own frame and its children
  // never widen the bounds.
  if (object.kind() == ObjectKind::scrollView) return t.apply(object.localBox());
  if (const auto* group = dynamic_cast<const Group*>(&object)) {
    const Point off = group->childOffset();
    const Transform inner = t * Transform{1, 0, 0, 1, off.x, off.y};
    // Stays empty when no child has bounds, so an empty group adds nothing to its parent's box,
    // where a zero box would pull the union towards its origin. Hidden children do count.
    std::optional<Bounds> all;
    for (const auto& child : group->children()) {
      if (auto b = boundsIn(*child, inner)) all = all ? all->united(*b) : *b;
    }
    return all;
  }
  return t.apply(object.localBox());
}

}  // namespace

std::string_view kindName(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::group: return "group";
    case ObjectKind::image: return "image";
    case ObjectKind::text: return "text";
    case ObjectKind::rect: return "rect";
    case ObjectKind::roundedRect: return "roundedRect";
    case ObjectKind::circle: return "circle";
    case ObjectKind::spinner: return "spinner";
    case ObjectKind::webView: return "webView";
    case ObjectKind::scrollView: return "scrollView";
  }
  return "?";
}

std::string_view phaseName(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::began: return "began";
    case TouchPhase::moved: return "moved";
    case TouchPhase::ended: return "ended";
    case TouchPhase::cancelled: return "cancelled";
  }
  return "?";
}

DisplayObject::~DisplayObject() = default;

void DisplayObject::removeSelf() {
  if (removed_) return;
  // Detached first, so the parent no longer lists the object when it is marked. For a group the
  // virtual `markRemoved` goes on to the descendants.
  if (parent_) parent_->detach(this);
  markRemoved();
}

void DisplayObject::markRemoved() {
  removed_ = true;
  listeners_.clear();
}

void DisplayObject::toFront() {
  if (!parent_) return;
  auto& kids = parent_->children_;
  auto it = std::find_if(kids.begin(), kids.end(), [this](const DisplayObjectPtr& c) { return c.get() == this; });
  // Moves the object to the end of the list and keeps the order of the others: with A B C D, B to
  // the front gives A C D B.
  if (it != kids.end()) std::rotate(it, it + 1, kids.end());
}

void DisplayObject::toBack() {
  if (!parent_) return;
  auto& kids = parent_->children_;
  auto it = std::find_if(kids.begin(), kids.end(), [this](const DisplayObjectPtr& c) { return c.get() == this; });
  // The mirror of `toFront`: with A B C D, C to the back gives C A B D.
  if (it != kids.end()) std::rotate(kids.begin(), it, it + 1);
}

// The box around the object's own origin, before position, scale and rotation. Width 100 with
// `anchorX` 0.5 spans -50 to 50, with 0 it spans 0 to 100. A scroll view ignores its anchor, and a
// group returns an empty box because its extent comes from its children.
Bounds DisplayObject::localBox() const {
  if (kind_ == ObjectKind::scrollView) return {0, 0, width, height};
  if (kind_ == ObjectKind::group) return {};
  return {-anchorX * width, -anchorY * height, (1 - anchorX) * width, (1 - anchorY) * height};
}

Transform DisplayObject::localTransform() const { return Transform::make(x, y, rotation, xScale, yScale); }

// Recurses through `childrenTransform` up to the root, so the anchor offset of each group on the
// way is included, not just its position.
Transform DisplayObject::worldTransform() const {
  const Transform local = localTransform();
  return parent_ ? parent_->childrenTransform() * local : local;
}

Bounds DisplayObject::contentBounds() const {
  const Transform toContent = parent_ ? parent_->childrenTransform() : Transform{};
  if (auto b = boundsIn(*this, toContent)) return *b;
  // An object without bounds, such as an empty group, reports a zero-size box at its origin.
  const Point o = worldTransform().apply(Point{0, 0});
  return {o.x, o.y, o.x, o.y};
}

Point DisplayObject::localToContent(Point local) const { return worldTransform().apply(local); }

Point DisplayObject::contentToLocal(Point content) const { return worldTransform().inverse().apply(content); }

// Multiplies the alphas up to the root: 0.5 inside a group of 0.5 gives 0.25.
double DisplayObject::worldAlpha() const {
  double a = alpha;
  for (const Group* p = parent_; p; p = p->parent_) a *= p->alpha;
  return a;
}

// True only if the object and all its ancestors are visible and the topmost one is the stage; a
// subtree that was never placed there fails even with every flag set. Alpha is not considered.
bool DisplayObject::isVisibleInTree() const {
  if (!isVisible || removed_) return false;
  const DisplayObject* o = this;
  for (; o->parent_; o = o->parent_) {
    if (!o->parent_->isVisible) return false;
  }
  return o->kind_ == ObjectKind::group && static_cast<const Group*>(o)->isStage_;
}

bool DisplayObject::isOnStage() const {
  if (removed_) return false;
  const DisplayObject* o = this;
  while (o->parent_) o = o->parent_;
  // The kind is checked before the cast, which is valid only for a group.
  return o->kind_ == ObjectKind::group && static_cast<const Group*>(o)->isStage_;
}

ListenerId DisplayObject::addEventListener(std::string_view eventName, TouchListener listener) {
  const bool tap = eventName == "tap";
  if (!tap && eventName != "touch") fatal("addEventListener: unknown display event '" + std::string(eventName) + "' (expected tap or touch)");
  if (!listener) fatal("ERROR : not found listener!");
  const ListenerId id = newListenerId();
  // On a removed object the listener is dropped, yet the caller still gets an id; removing by that
  // id does nothing.
  if (!removed_) listeners_.push_back({id, tap, std::move(listener)});
  return id;
}

void DisplayObject::removeEventListener(ListenerId id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

bool DisplayObject::hasListener(std::string_view eventName) const {
  // Any name other than "tap" is taken as "touch" here, where `addEventListener` rejects unknown
  // names.
  const bool tap = eventName == "tap";
  return std::any_of(listeners_.begin(), listeners_.end(), [tap](const Listener& l) { return l.tap == tap; });
}

// Returns true when the event is used up, which the first listener returning true decides; later
// ones then do not run.
bool DisplayObject::dispatchTouch(TouchEvent event) {
  const bool tap = event.name == "tap";
  // Requires the object to be owned by a shared pointer; otherwise `shared_from_this` throws.
  event.target = shared_from_this();
  // A listener may add or remove listeners; walk a snapshot of the ids and skip removed ones.
  std::vector<ListenerId> ids;
  for (const Listener& l : listeners_) {
    if (l.tap == tap) ids.push_back(l.id);
  }
  for (ListenerId id : ids) {
    // Looked up again for each id, because an earlier listener may have changed the vector.
    // Listeners added meanwhile are not in the snapshot and wait for the next event.
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const Listener& l) { return l.id == id; });
    if (it == listeners_.end()) continue;
    TouchListener fn = it->fn;  // the listener may remove itself while running
    if (fn(event)) return true;
    if (removed_) return true;  // removed by its own listener: nothing beneath saw it yet
  }
  return false;
}

void Group::insert(const DisplayObjectPtr& child) { insert(children_.size(), child); }

void Group::insert(std::size_t index, const DisplayObjectPtr& child) {
  if (!child) fatal("Group::insert: no object given");
  if (child->isRemoved()) fatal("Group::insert: the object was removed with removeSelf");
  // Walks from this group up to the root; a child found on that path would close a cycle, and the
  // walks to the root would never end.
  for (const DisplayObject* p = this; p; p = p->parent_) {
    if (p == child.get()) fatal("Group::insert: a group cannot be inserted into itself or its children");
  }
  // Leaves the old parent before the index is clamped, since that may be this same group.
  // Inserting A at 3 into A B C first leaves B C, then 3 becomes 2 and the result is B C A.
  if (child->parent_) child->parent_->detach(child.get());
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), child);
  child->parent_ = this;
}

void Group::removeAll() {
  // Works on a copy, because each `removeSelf` erases from `children_`.
  const auto kids = children_;
  for (const auto& c : kids) c->removeSelf();
}

void Group::detach(DisplayObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [child](const DisplayObjectPtr& c) { return c.get() == child; });
  if (it == children_.end()) return;
  DisplayObjectPtr keep = *it;  // the caller may hold the last reference through `child`
  children_.erase(it);
  keep->parent_ = nullptr;
}

void Group::markRemoved() {
  DisplayObject::markRemoved();
  // The children stay attached to the removed group but are marked too, so none of them can be
  // moved to another group afterwards.
  for (const auto& c : children_) c->markRemoved();
}

std::optional<Bounds> Group::childrenLocalBounds() const {
  std::optional<Bounds> all;
  for (const auto& child : children_) {
    // Measured with the identity transform, in the group's own coordinates before the anchor
    // offset; `childOffset` relies on this, as it derives the offset from the result.
    if (auto b = boundsIn(*child, Transform{})) all = all ? all->united(*b) : *b;
  }
  return all;
}

Point Group::childOffset() const {
  if (!anchorChildren) return {};
  const auto b = childrenLocalBounds();
  if (!b) return {};
  // Shifts the children so that the anchor point of their common box lands on the group's origin.
  // Children spanning 10 to 110 with `anchorX` 0.5 give -(10 + 50) = -60 and then span -50 to 50.
  return {-(b->xMin + anchorX * b->width()), -(b->yMin + anchorY * b->height())};
}

Transform Group::childrenTransform() const {
  const Point off = childOffset();
  return worldTransform() * Transform{1, 0, 0, 1, off.x, off.y};
}

void Text::setText(std::string text) {
  text_ = std::move(text);
  measure();
}

void Text::setFont(std::string font, double fontSize) {
  font_ = std::move(font);
  fontSize_ = fontSize;
  measure();
}

void Text::setWrapWidth(double wrapWidth) {
  wrapWidth_ = std::max(0.0, wrapWidth);
  measure();
}

void Text::measure() {
  // Without a measurer the width and height stay as they are.
  if (!measurer_) return;
  const TextLayout layout = measurer_->measureText(TextStyle{font_, fontSize_}, text_, wrapWidth_);
  width = layout.width;
  // A fixed height wins over the measured one, while the width always follows the layout.
  height = fixedHeight_ ? *fixedHeight_ : layout.height;
}

Display::Display(Backend& backend, const Storage& storage, double contentWidth, double contentHeight)
    : backend_(backend), storage_(storage), contentWidth_(contentWidth), contentHeight_(contentHeight),
      stage_(std::make_shared<Group>()) {
  // `isOnStage` and `isVisibleInTree` recognise the root by this mark.
  stage_->isStage_ = true;
  stage_->name = "stage";
}

// A null parent means the stage.
void Display::place(const GroupPtr& parent, const DisplayObjectPtr& object) { (parent ? parent : stage_)->insert(object); }

GroupPtr Display::newGroup(const GroupPtr& parent) {
  auto g = std::make_shared<Group>();
  place(parent, g);
  return g;
}

// Returns null when the path is refused or the picture's size cannot be read, so callers must
// check. The image is placed last, and a failed call leaves the tree as it was.
std::shared_ptr<Image> Display::newImage(const ImageDef& def) {
  std::filesystem::path file(def.path);
  if (!file.is_absolute()) {
    auto resolved = storage_.pathFor(def.path, def.base);
    if (!resolved || def.path.empty()) {
      std::fprintf(stderr, "newImage: refused picture path '%s'\n", def.path.c_str());
      return nullptr;
    }
    file = *resolved;
  }
  const auto size = readImageSize(file);
  if (!size) {
    std::fprintf(stderr, "newImage: cannot read picture '%s' (missing, or not PNG/JPEG)\n", file.c_str());
    return nullptr;
  }
  auto img = std::make_shared<Image>();
  img->path = def.path;
  img->file = file.string();
  img->naturalWidth = size->width;
  img->naturalHeight = size->height;
  // A size missing from the definition falls back to the picture's own, each side by itself:
  // giving only a width does not scale the height.
  img->width = def.width.value_or(size->width);
  img->height = def.height.value_or(size->height);
  img->x = def.x;
  img->y = def.y;
  place(def.parent, img);
  return img;
}

std::shared_ptr<Image> Display::newImage(const GroupPtr& parent, std::string_view path, double x, double y) {
  return newImage(ImageDef{.parent = parent, .path = std::string(path), .x = x, .y = y});
}

std::shared_ptr<Text> Display::newText(const TextDef& def) {
  auto t = std::make_shared<Text>(&backend_);
  // The fields are set directly, not through the setters, so the text is measured once, after the
  // font, wrap width and fixed height are all known.
  t->text_ = def.text;
  t->font_ = def.font;
  t->fontSize_ = def.fontSize;
  t->wrapWidth_ = std::max(0.0, def.width);
  // Zero or less means no fixed height: the layout decides.
  if (def.height > 0) t->fixedHeight_ = def.height;
  t->align = def.align;
  t->fill = def.color;
  t->x = def.x;
  t->y = def.y;
  t->measure();
  place(def.parent, t);
  return t;
}

std::shared_ptr<Rect> Display::newRect(const GroupPtr& parent, double x, double y, double w, double h) {
  auto r = std::make_shared<Rect>();
  r->x = x;
  r->y = y;
  r->width = w;
  r->height = h;
  place(parent, r);
  return r;
}

std::shared_ptr<RoundedRect> Display::newRoundedRect(const GroupPtr& parent, double x, double y, double w, double h,
                                                     double cornerRadius) {
  auto r = std::make_shared<RoundedRect>();
  r->x = x;
  r->y = y;
  r->width = w;
  r->height = h;
  r->cornerRadius = cornerRadius;
  place(parent, r);
  return r;
}

std::shared_ptr<Circle> Display::newCircle(const GroupPtr& parent, double x, double y, double radius) {
  auto c = std::make_shared<Circle>();
  c->x = x;
  c->y = y;
  // The box is the diameter: radius 20 gives 40 by 40.
  c->width = c->height = 2 * radius;
  place(parent, c);
  return c;
}

std::shared_ptr<Spinner> Display::newSpinner(const GroupPtr& parent, double x, double y, double w, double h) {
  auto s = std::make_shared<Spinner>();
  s->x = x;
  s->y = y;
  s->width = w;
  s->height = h;
  place(parent, s);
  return s;
}

std::shared_ptr<ScrollView> Display::newScrollView(const ScrollViewDef& def) {
  auto s = std::make_shared<ScrollView>();
  s->x = def.left;
  s->y = def.top;
  s->width = def.width;
  s->height = def.height;
  s->clip = Bounds{0, 0, def.width, def.height};
  s->setScrollHeight(def.scrollHeight);
  s->hideBackground = def.hideBackground;
  s->hideScrollBar = def.hideScrollBar;
  s->backgroundColor = def.backgroundColor;
  place(def.parent, s);
  // Entries of destroyed views are cleared out only when a new one is made, which keeps the list
  // from growing without end.
  std::erase_if(scrollViews_, [](const std::weak_ptr<ScrollView>& w) { return w.expired(); });
  scrollViews_.push_back(s);
  return s;
}

std::shared_ptr<WebView> Display::newWebView(const GroupPtr& parent, double x, double y, double w, double h) {
  auto v = std::make_shared<WebView>();
  v->backend_ = &backend_;
  v->x = x;
  v->y = y;
  v->width = w;
  v->height = h;
  place(parent, v);
  std::erase_if(webViews_, [](const std::weak_ptr<WebView>& w) { return w.expired(); });
  webViews_.push_back(v);
  return v;
}

std::vector<std::shared_ptr<WebView>> Display::webViews() {
  std::vector<std::shared_ptr<WebView>> out;
  for (const auto& weak : webViews_) {
    // Gives the living views in the order they were made. A view removed from the tree but still
    // held elsewhere is included.
    if (auto v = weak.lock()) out.push_back(std::move(v));
  }
  return out;
}

void Display::update(double nowMs) {
  for (const auto& weak : scrollViews_) {
    if (auto s = weak.lock()) s->update(nowMs);
  }
}

}  // namespace velmora::engine
