/*
 * Turns a page's HTML into an SDL texture and finds the link under a point, acting as the
 * container litehtml calls back for fonts, pictures, clips and drawing. load() parses and lays out
 * in unscaled page units; the scale enters only when texture() has the page drawn. Work is put off
 * through two flags: relayout_ asks for a new layout and dirty_ for a new drawing, and texture()
 * settles both. A picture that arrives sets both flags, so the next texture() call shows it. The
 * drawing callbacks rely on draw() having made the texture the render target.
 */
#include "web_view_page.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

#include <velmora/engine/display.h>
#include <velmora/engine/text_layout.h>
#include <velmora/engine/web_view.h>

#include "draw_ops.h"

namespace velmora::engine::sdl {

namespace {

// What a browser's own stylesheet gives every page; litehtml ships none.
constexpr const char* kMasterCss = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, section, article, nav, main, aside
  { display: block; }
head, script, style, title, meta, link { display: none; }
body { margin: 8px; }
li { display: list-item; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .75em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: .83em 0; font-weight: bold; }
p, ul, ol, dl { margin: 1em 0; }
ul, ol { padding-left: 40px; }
b, strong { font-weight: bold; }
i, em { font-style: italic; }
center { text-align: center; }
a { color: #0000ee; text-decoration: underline; }
img { display: inline-block; }
table { display: table; border-spacing: 2px; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; }
th { font-weight: bold; }
br { display: block; }
)css";

bool sameColour(const litehtml::web_color& a, const litehtml::web_color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

Color engineColour(const litehtml::web_color& c) { return Color{c.red, c.green, c.blue, c.alpha}; }


// litehtml gives a corner and a size, the engine's Bounds two corners.
Bounds box(const litehtml::position& p) {
  return Bounds{static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.x + p.width),
                static_cast<double>(p.y + p.height)};
}

// Takes both the standard and the URL-safe alphabet and skips padding and white space; another
// character gives nullopt, while empty input gives an empty string. Bits gather in `value` and
// leave a byte at a time: "TQ==" brings 19 and 16, so value is 1232 with 12 bits, 1232 >> 4 is 77
// ('M'), and the 4 bits left over are dropped.
std::optional<std::string> decodeBase64(std::string_view text) {
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+' || ch == '-') v = 62;
    else if (ch == '/' || ch == '_') v = 63;
    else if (ch == '=' || std::isspace(static_cast<unsigned char>(ch))) continue;
    else return std::nullopt;
    // Old bits are not masked away: they fall off the top of the unsigned value, and the 0xff
    // below keeps just the current byte.
    value = (value << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace

HtmlPage::HtmlPage(SDL_Renderer* renderer, FontSet& fonts, Http* http)
    : renderer_(renderer), fonts_(fonts), http_(http) {
  // Loaded once into the context, which every document made by load() then shares.
  context_.load_master_stylesheet(kMasterCss);
}

HtmlPage::~HtmlPage() {
  // The document goes first because litehtml calls delete_font() on its container while it is torn
  // down, so the page must still be whole.
  document_.reset();
  // Fetches still under way find the page gone (`alive_`): the HTTP layer may already be shut.
  for (auto& [url, p] : pictures_) {
    if (p.texture) SDL_DestroyTexture(p.texture);
  }
  if (texture_) SDL_DestroyTexture(texture_);
}

// Replaces the document but keeps pictures_, so a picture already known by its URL is not fetched
// again. Sizes below 1 are raised to 1, which keeps the layout and the texture from being empty.
void HtmlPage::load(const std::string& html, const std::string& url, int width, int height, bool opaque) {
  url_ = url;
  base_ = url;
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  opaque_ = opaque;
  // The old document holds font handles that point into fontList_, so it has to be gone before the
  // list is cleared.
  document_.reset();
  fontList_.clear();
  document_ = litehtml::document::createFromUTF8(html.c_str(), this, &context_);
  layout();
}

Transform HtmlPage::toPixels() const { return Transform{scale_, 0, 0, scale_, 0, 0}; }

// Affects the drawing but not the layout, so lines break in the same places at every scale.
// Differences under 0.001 are ignored to spare a redraw for rounding noise.
void HtmlPage::setScale(double scale) {
  scale = std::clamp(scale, 0.25, 4.0);
  if (std::abs(scale - scale_) < 1e-3) return;
  scale_ = scale;
  dirty_ = true;
}

// Rounds the two edges and takes the size from them, so neighbouring boxes meet without gap or
// overlap. At scale 1.5, boxes one unit wide at x = 0 and x = 1 cover pixels 0 to 2 and 2 to 3;
// rounding each width by itself would make both 2 wide.
SDL_Rect HtmlPage::pixels(int x, int y, int w, int h) const {
  const int left = static_cast<int>(std::lround(x * scale_));
  const int top = static_cast<int>(std::lround(y * scale_));
  return SDL_Rect{left, top, static_cast<int>(std::lround((x + w) * scale_)) - left,
                  static_cast<int>(std::lround((y + h) * scale_)) - top};
}

void HtmlPage::layout() {
  // Cleared before the work, so a request raised while rendering is kept for the next texture()
  // call.
  relayout_ = false;
  if (!document_) return;
  document_->render(width_);
  ++layouts_;
  dirty_ = true;
}

// Layout comes before drawing because it sets dirty_ itself. The result is nullptr when SDL could
// not create a texture, so callers have to check it.
SDL_Texture* HtmlPage::texture() {
  if (relayout_) layout();
  if (dirty_) draw();
  return texture_;
}

void HtmlPage::draw() {
  dirty_ = false;
  int tw = 0, th = 0;
  // Rounded up so that a partly covered last pixel still has room. The small subtraction absorbs
  // floating-point noise: 100 * 1.1 comes out just above 110 and would otherwise give 111.
  const int pw = std::max(1, static_cast<int>(std::ceil(width_ * scale_ - 1e-6)));
  const int ph = std::max(1, static_cast<int>(std::ceil(height_ * scale_ - 1e-6)));
  if (texture_) SDL_QueryTexture(texture_, nullptr, nullptr, &tw, &th);
  // The texture is kept as long as its pixel size fits, and just cleared and drawn over.
  if (!texture_ || tw != pw || th != ph) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pw, ph);
    if (!texture_) {
      SDL_Log("web view: no texture %d x %d: %s", pw, ph, SDL_GetError());
      return;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
  }
  // Drawing can happen in the middle of a frame, so the outer target and its clip are read before
  // the switch and put back at the end, the target first and then its clip.
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_Rect outerClip{};
  const bool clipped = SDL_RenderIsClipEnabled(renderer_);
  if (clipped) SDL_RenderGetClipRect(renderer_, &outerClip);
  SDL_SetRenderTarget(renderer_, texture_);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  // Alpha 0 lets the scene behind a transparent page show through wherever the page itself draws
  // nothing.
  const Uint8 ground = opaque_ ? 255 : 0;
  SDL_SetRenderDrawColor(renderer_, 255, 255, 255, ground);
  SDL_RenderClear(renderer_);
  if (document_) {
    // In page units; the drawing callbacks do the scaling. Clips left from an earlier drawing are
    // dropped before litehtml starts pushing its own.
    litehtml::position clip(0, 0, width_, height_);
    clips_.clear();
    document_->draw(0, 0, 0, &clip);
    ++draws_;
  }
  SDL_SetRenderTarget(renderer_, previous);
  SDL_RenderSetClipRect(renderer_, clipped ? &outerClip : nullptr);
}

// Plays a whole click through litehtml, which calls on_anchor_click() during it when the point
// lies on a link; that callback fills clicked_. Resetting clicked_ first keeps an earlier tap's
// link from being returned for a tap on plain text. Both coordinate pairs are the same because the
// page does not scroll inside its view. Only a layout is needed, not a drawing.
std::optional<std::string> HtmlPage::linkAt(int x, int y) {
  if (!document_) return std::nullopt;
  clicked_.reset();
  litehtml::position::vector redraw;
  document_->on_mouse_over(x, y, x, y, redraw);
  document_->on_lbutton_down(x, y, x, y, redraw);
  document_->on_lbutton_up(x, y, x, y, redraw);
  document_->on_mouse_leave(redraw);
  return clicked_;
}

std::string HtmlPage::absolute(const std::string& ref, const std::string& base) const {
  // With no base of its own, a reference is resolved against base_: the page's URL, unless
  // set_base_url() has changed it.
  return resolveUrl(base.empty() ? base_ : base, ref);
}

// --- fonts and text

litehtml::uint_ptr HtmlPage::create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style,
                                         unsigned int decoration, litehtml::font_metrics* fm) {
  auto font = std::make_unique<Font>();
  // The family and style asked for are ignored: text gets one of two system faces, bold from
  // weight 600 up, so italics look upright.
  font->face = std::string(weight >= 600 ? systemFontBold : systemFont);
  font->size = std::max(size, 1);
  font->underline = (decoration & litehtml::font_decoration_underline) != 0;
  font->metrics = fonts_.metrics(font->face, font->size);
  if (fm) {
    fm->ascent = font->metrics.ascent;
    fm->descent = font->metrics.descent;
    fm->height = font->metrics.ascent + font->metrics.descent;
    // An estimate, half the ascent, as the x-height is not measured.
    fm->x_height = font->metrics.ascent / 2;
    // Spaces are drawn only for underlined fonts, so that the line runs on between the words.
    fm->draw_spaces = font->underline;
  }
  fontList_.push_back(std::move(font));
  // The handle is the Font's own heap address, which stays valid while the list grows.
  return reinterpret_cast<litehtml::uint_ptr>(fontList_.back().get());
}

void HtmlPage::delete_font(litehtml::uint_ptr) {}  // kept until the next load

int HtmlPage::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
  const auto* font = reinterpret_cast<const Font*>(hFont);
  if (!font || !text) return 0;
  // Measured at the layout's font size, whatever the texture's scale, so widths agree with where
  // litehtml places the words.
  return static_cast<int>(std::lround(fonts_.layout(font->face, font->size, text, 0).width));
}

void HtmlPage::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                         litehtml::web_color color, const litehtml::position& pos) {
  const auto* font = reinterpret_cast<const Font*>(hFont);
  if (!font || !text || !*text) return;
  const Color ink = engineColour(color);
  // A run of spaces has no glyphs to rasterise, but its underline is still drawn below.
  const bool blank = std::all_of(text, text + std::strlen(text), [](char c) { return c == ' '; });
  if (!blank) {
    // Rasterised at the texture's scale, on the same baseline the layout put it.
    const int size = std::max(1, static_cast<int>(std::lround(font->size * scale_)));
    const FontSet::Metrics m = size == font->size ? font->metrics : fonts_.metrics(font->face, size);
    SDL_Surface* s = fonts_.render(font->face, size, {text}, TextAlign::left, ink);
    if (s) {
      SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
      if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(t, color.alpha);
        // The box's bottom less the descent is the baseline in page units, scaled afterwards:
        // bottom 40 and descent 4 at scale 1.5 give pixel 54. The glyphs' top is then found with
        // the ascent of the scaled size, not the layout's.
        const int baseline = static_cast<int>(std::lround((pos.bottom() - font->metrics.descent) * scale_));
        SDL_Rect dst{static_cast<int>(std::lround(pos.x * scale_)), baseline - m.ascent, s->w, s->h};
        SDL_RenderCopy(renderer_, t, nullptr, &dst);
        SDL_DestroyTexture(t);
      }
      SDL_FreeSurface(s);
    }
  }
  if (font->underline) {
    const int y = pos.bottom() - font->metrics.descent + std::max(1, font->size / 12);
    fillRoundedRect(renderer_, toPixels(),
                    Bounds{double(pos.x), double(y), double(pos.x + text_width(text, hFont)), double(y + std::max(1, font->size / 16))},
                    0, ink);
  }
}

// Multiplies before dividing, since 96 / 72 alone would be 1 in integers: 12 pt gives 16 px, and
// 10 pt gives 13.
int HtmlPage::pt_to_px(int pt) const { return pt * 96 / 72; }
int HtmlPage::get_default_font_size() const { return 16; }
const litehtml::tchar_t* HtmlPage::get_default_font_name() const { return "sans-serif"; }

void HtmlPage::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) {
  const auto& p = marker.pos;
  // Every marker type is drawn as a filled disc. Its radius is half the shorter side less 1, so an
  // 8 x 8 box gives 3.
  const double r = std::max(1.0, std::min(p.width, p.height) / 2.0 - 1);
  fillCircle(renderer_, toPixels(), Point{p.x + p.width / 2.0, p.y + p.height / 2.0}, r, engineColour(marker.color));
}

// Works byte by byte. The casts matter because UTF-8 bytes above 127 may be negative as char,
// which toupper and tolower do not accept. Capitalising touches the first byte only.
void HtmlPage::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  if (tt == litehtml::text_transform_uppercase) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else if (tt == litehtml::text_transform_lowercase) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else if (tt == litehtml::text_transform_capitalize && !text.empty()) {
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  }
}

// --- pictures

HtmlPage::Picture* HtmlPage::picture(const std::string& url) {
  auto it = pictures_.find(url);
  return it == pictures_.end() ? nullptr : &it->second;
}

void HtmlPage::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
  if (!src || !*src) return;
  const std::string ref = src;
  const std::string url = ref.rfind("data:", 0) == 0 ? ref : absolute(ref, baseurl ? baseurl : "");
  // The entry is made before the outcome is known, so each URL is tried once in the page's life,
  // even if it fails.
  if (pictures_.contains(url)) return;
  Picture& p = pictures_[url];
  if (url.rfind("data:", 0) == 0) {
    const auto comma = url.find(',');
    // The marker is looked for only ahead of the comma, not in the data. A data URL without it
    // keeps an entry with no texture and so draws nothing.
    const bool base64 = comma != std::string::npos && url.substr(0, comma).find(";base64") != std::string::npos;
    if (base64) {
      if (auto bytes = decodeBase64(std::string_view(url).substr(comma + 1))) pictureArrived(url, *bytes);
    }
    return;
  }
  if (!http_ || (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)) return;
  p.fetch = http_->request(HttpRequest{.method = "GET", .url = url, .timeoutMs = WebPages::timeoutMs,
                                       .maxBodyBytes = WebPages::maxPageBytes},
                           [this, url, alive = std::weak_ptr<int>(alive_)](const HttpResponse& answer) {
                             // Has to come before any use of `this`, which dangles once the page
                             // is destroyed.
                             if (alive.expired()) return;
                             if (Picture* q = picture(url)) q->fetch = {};
                             if (answer.status == 200) pictureArrived(url, answer.body);
                           });
}

void HtmlPage::pictureArrived(const std::string& url, const std::string& bytes) {
  Picture* p = picture(url);
  if (!p) return;
  // SDL reads straight from `bytes` without copying, which is enough because decoding ends within
  // this call. The 1 passed below makes IMG_Load_RW close the stream even when it fails.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!s) {
    // The URL is cut to 80 characters, as a data URL carries the whole picture.
    SDL_Log("web view: picture %.80s cannot be read: %s", url.c_str(), IMG_GetError());
    return;
  }
  p->w = s->w;
  p->h = s->h;
  p->texture = SDL_CreateTextureFromSurface(renderer_, s);
  SDL_FreeSurface(s);
  if (p->texture) SDL_SetTextureBlendMode(p->texture, SDL_BLENDMODE_BLEND);
  // A picture can change the layout (one without a size given); a remote one arrives later.
  relayout_ = true;
  dirty_ = true;
}

void HtmlPage::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) {
  sz.width = sz.height = 0;
  if (!src) return;
  const std::string ref = src;
  // The key must be built just as in load_image(), or the picture is not found. Until it has
  // arrived the size stays 0 x 0, and pictureArrived() then asks for a new layout.
  const Picture* p = picture(ref.rfind("data:", 0) == 0 ? ref : absolute(ref, baseurl ? baseurl : ""));
  if (p && p->texture) {
    sz.width = p->w;
    sz.height = p->h;
  }
}

// --- boxes

void HtmlPage::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) {
  // The top left radius stands for all four corners, and it rounds the colour but not the picture
  // laid over it.
  const double radius = bg.border_radius.top_left_x;
  if (bg.color.alpha > 0) fillRoundedRect(renderer_, toPixels(), box(bg.clip_box), radius, engineColour(bg.color));
  if (bg.image.empty()) return;
  const std::string url = bg.image.rfind("data:", 0) == 0 ? bg.image : absolute(bg.image, bg.baseurl);
  const Picture* p = picture(url);
  if (!p || !p->texture) return;
  // A size set by the page wins over the picture's own. Both must be above 0, as they are divisors
  // and loop steps below.
  const int w = bg.image_size.width > 0 ? bg.image_size.width : p->w;
  const int h = bg.image_size.height > 0 ? bg.image_size.height : p->h;
  SDL_Rect clip = pixels(bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
  SDL_RenderSetClipRect(renderer_, &clip);
  const bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
  const bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
  // When repeating, starts at the last tile edge at or before the clip box. With the box at 10,
  // the position at 25 and w = 20, (10 - 25) % 20 is -15, adding 20 gives 5, so x0 is 5, in step
  // with 25. The added w is needed because % keeps the minus sign.
  const int x0 = repeatX ? bg.clip_box.x - ((bg.clip_box.x - bg.position_x) % w + w) % w : bg.position_x;
  const int y0 = repeatY ? bg.clip_box.y - ((bg.clip_box.y - bg.position_y) % h + h) % h : bg.position_y;
  for (int y = y0; y < bg.clip_box.bottom(); y += h) {
    for (int x = x0; x < bg.clip_box.right(); x += w) {
      SDL_Rect dst = pixels(x, y, w, h);
      SDL_RenderCopy(renderer_, p->texture, nullptr, &dst);
      if (!repeatX) break;
    }
    if (!repeatY) break;
  }
  // Puts back the clip litehtml had in force before the picture's own one.
  applyClip();
}

void HtmlPage::draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& pos, bool) {
  // Styles other than none and hidden count as shown and are drawn solid, dashed and dotted ones
  // included.
  auto shown = [](const litehtml::border& side) {
    return side.width > 0 && side.style != litehtml::border_style_none && side.style != litehtml::border_style_hidden;
  };
  const bool same = b.left.width == b.top.width && b.top.width == b.right.width && b.right.width == b.bottom.width &&
                    sameColour(b.left.color, b.top.color) && sameColour(b.top.color, b.right.color) &&
                    sameColour(b.right.color, b.bottom.color);
  if (same && shown(b.top)) {
    // One outline all round: a stroke centred half a width inside the border box.
    const double w = b.top.width;
    // A width of 2 on a box from 0 to 100 gives a path from 1 to 99, whose stroke covers 0 to 2
    // and 98 to 100. The radius shrinks by the same half width so that the outer edge keeps the
    // page's radius.
    const Bounds inner{pos.x + w / 2, pos.y + w / 2, pos.right() - w / 2, pos.bottom() - w / 2};
    strokeRoundedRect(renderer_, toPixels(), inner, std::max(0.0, b.radius.top_left_x - w / 2), w, engineColour(b.top.color));
    return;
  }
  // Sides that differ are plain bars with square corners. The left and right bars come last and
  // cover the corners.
  const double x = pos.x, y = pos.y, r = pos.right(), btm = pos.bottom();
  if (shown(b.top)) fillRoundedRect(renderer_, toPixels(), Bounds{x, y, r, y + b.top.width}, 0, engineColour(b.top.color));
  if (shown(b.bottom))
    fillRoundedRect(renderer_, toPixels(), Bounds{x, btm - b.bottom.width, r, btm}, 0, engineColour(b.bottom.color));
  if (shown(b.left)) fillRoundedRect(renderer_, toPixels(), Bounds{x, y, x + b.left.width, btm}, 0, engineColour(b.left.color));
  if (shown(b.right))
    fillRoundedRect(renderer_, toPixels(), Bounds{r - b.right.width, y, r, btm}, 0, engineColour(b.right.color));
}

// Stored in texture pixels, as SDL expects; rounded corners are ignored and the newest rectangle
// is the one in force.
void HtmlPage::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) {
  clips_.push_back(pixels(pos.x, pos.y, pos.width, pos.height));
  applyClip();
}

void HtmlPage::del_clip() {
  if (!clips_.empty()) clips_.pop_back();
  applyClip();
}

void HtmlPage::applyClip() {
  // With no clip left, drawing may reach the whole texture.
  if (clips_.empty()) {
    SDL_RenderSetClipRect(renderer_, nullptr);
  } else {
    SDL_RenderSetClipRect(renderer_, &clips_.back());
  }
}

// --- the rest of the page's world

void HtmlPage::set_caption(const litehtml::tchar_t*) {}
void HtmlPage::set_base_url(const litehtml::tchar_t* base_url) {
  // Resolved against the page's URL rather than the current base, so a relative base works and
  // repeated calls do not build on each other.
  if (base_url && *base_url) base_ = resolveUrl(url_, base_url);
}
void HtmlPage::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}
void HtmlPage::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) {
  // Only noted here, during the click played by linkAt(), which hands it to its caller.
  if (url) clicked_ = absolute(url, "");
}
void HtmlPage::set_cursor(const litehtml::tchar_t*) {}
void HtmlPage::import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) {
  text.clear();  // ad pages carry their styles; linked stylesheets are not fetched
}
void HtmlPage::get_client_rect(litehtml::position& client) const { client = litehtml::position(0, 0, width_, height_); }
std::shared_ptr<litehtml::element> HtmlPage::create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                            const std::shared_ptr<litehtml::document>&) {
  // A null result makes litehtml create its own element for the tag.
  return nullptr;
}
// Media queries see the view's size as both window and device, in page units, so the output scale
// does not change which rules apply.
void HtmlPage::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  media.width = media.device_width = width_;
  media.height = media.device_height = height_;
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = 96;
}
namespace {

// Characters that must not begin a line; split_text() keeps them with the character before.
bool closesLine(char32_t c) {
  static constexpr std::u32string_view kClosing =
      U"，。、．：；！？）」』】〕〉》’”…・ー～々,.!?;:)]}%";
  return kClosing.find(c) != std::u32string_view::npos;
}

// Characters that must not end a line; what follows stays with them.
bool opensLine(char32_t c) {
  static constexpr std::u32string_view kOpening = U"（「『【〔〈《‘“([{";
  return kOpening.find(c) != std::u32string_view::npos;
}

}  // namespace

// litehtml can break a line between the words it is given, so text written without spaces has to
// be cut here. Wide characters become words of their own, while narrow ones run on until a space
// or a wide one: "ok中" gives "ok" and "中", and "看（图）" gives "看" and "（图）". A null text counts as
// empty.
void HtmlPage::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                          const std::function<void(const litehtml::tchar_t*)>& on_space) {
  std::string word;
  char32_t last = 0;       // the last character of `word`
  bool lastWide = false;   // it was a CJK character (a break may follow it)
  auto flush = [&] {
    if (!word.empty()) on_word(word.c_str());
    word.clear();
    last = 0;
  };
  for (char32_t c : decodeUtf8(text ? text : "")) {
    if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r') {
      flush();
      // Each white space character is passed on singly, leaving it to litehtml to collapse or keep
      // it as the page's styles say.
      const std::string space = encodeUtf8(c);
      on_space(space.c_str());
      continue;
    }
    const bool wide = isFullWidth(c);
    // The empty test comes first, so the value of lastWide left from a flushed word has no effect.
    const bool joins = word.empty() || closesLine(c) || opensLine(last) || (!wide && !lastWide);
    if (!joins) flush();
    word += encodeUtf8(c);
    last = c;
    lastWide = wide;
  }
  // The last word has no space after it to send it off.
  flush();
}

// The same for every page, whatever language its markup declares.
void HtmlPage::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "zh";
  culture = "CN";
}

}  // namespace velmora::engine::sdl
