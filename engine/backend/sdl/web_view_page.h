// One web page laid out by litehtml and drawn into a texture with the desktop's own means: texts
// through the engine's fonts (CJK with the symbol fallback, as every text of the game), pictures
// decoded by SDL_image (data URLs at once, http(s) ones fetched through the engine's HTTP layer),
// backgrounds and borders on SDL's renderer. The page is laid out only when it is loaded, resized
// or a picture arrives, and drawn into its texture only then: showing it is one blit per frame.
#pragma once

#include <SDL.h>

#include <litehtml.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <velmora/engine/geometry.h>
#include <velmora/engine/http.h>

#include "font_set.h"

namespace velmora::engine::sdl {

class HtmlPage final : public litehtml::document_container {
 public:
  /// `http` fetches the page's remote pictures (none are fetched when null).
  HtmlPage(SDL_Renderer* renderer, FontSet& fonts, Http* http);
  ~HtmlPage();
  HtmlPage(const HtmlPage&) = delete;
  HtmlPage& operator=(const HtmlPage&) = delete;

  /// Lays `html` out `width` × `height` (content units); links resolve against `url`. `opaque`
  /// paints white where the page paints nothing (a web view with a background).
  void load(const std::string& html, const std::string& url, int width, int height, bool opaque);
  /// Output pixels per content unit the texture is drawn at (the window's scale): texts are
  /// rasterised at it, so a page stays sharp in a large window. Changing it redraws, not relays.
  void setScale(double scale);
  /// The page's picture, drawn again first if anything changed; nullptr before a load.
  SDL_Texture* texture();
  /// True when the next `texture()` will draw the page again (a picture arrived).
  bool dirty() const { return dirty_; }
  int width() const { return width_; }
  int height() const { return height_; }

  /// A tap at (x, y) of the page: the absolute URL of the link under it, if any.
  std::optional<std::string> linkAt(int x, int y);

  /// How many layouts and draws the page has had (the benchmark checks none happen per frame).
  int layouts() const { return layouts_; }
  int draws() const { return draws_; }

  // --- litehtml::document_container
  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr hFont) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont, litehtml::web_color color,
                 const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override;
  const litehtml::tchar_t* get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                    bool root) override;
  void set_caption(const litehtml::tchar_t* caption) override;
  void set_base_url(const litehtml::tchar_t* base_url) override;
  void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
  void set_cursor(const litehtml::tchar_t* cursor) override;
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                    const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
  /// Words for line breaking: every CJK character is one, except that closing punctuation ("，",
  /// "。", "」", …) stays with the character before it and opening punctuation with the one after,
  /// so no line starts with a comma or ends with an opening bracket.
  void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                  const std::function<void(const litehtml::tchar_t*)>& on_space) override;

 private:
  struct Font {
    std::string face;  // systemFont or systemFontBold
    int size = 16;
    bool underline = false;
    FontSet::Metrics metrics;
  };
  struct Picture {
    SDL_Texture* texture = nullptr;
    int w = 0;
    int h = 0;
    HttpHandle fetch{};
  };
  void layout();
  void draw();
  std::string absolute(const std::string& ref, const std::string& base) const;
  Picture* picture(const std::string& url);
  void pictureArrived(const std::string& url, const std::string& bytes);
  void applyClip();
  Transform toPixels() const;
  /// A rectangle of page pixels (CSS px) in texture pixels.
  SDL_Rect pixels(int x, int y, int w, int h) const;

  SDL_Renderer* renderer_;
  FontSet& fonts_;
  Http* http_;
  litehtml::context context_;
  litehtml::document::ptr document_;
  std::vector<std::unique_ptr<Font>> fontList_;
  std::map<std::string, Picture> pictures_;
  std::string url_;
  std::string base_;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  double scale_ = 1;
  bool opaque_ = false;
  bool dirty_ = false;
  bool relayout_ = false;
  std::vector<SDL_Rect> clips_;
  std::optional<std::string> clicked_;
  int layouts_ = 0;
  int draws_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace velmora::engine::sdl
