#include "server/pages/pages.h"

#include "server/pages/ad_pictures.h"

namespace velmora::server {
namespace {

// The games of ours that the store page and the ads advertise.
struct Game {
  // A single digit: gameNumber() reads only the first character. Picture names and store links are
  // both built from it.
  const char *product;
  const char *title;
  const char *line;
  const char *colour;
};
// The order matters: houseAdPage() advertises index 1 in its single-game ads, and webViewAdPage()
// picks an index from the length of the slot name.
constexpr Game kGames[] = {
    {"1", "Velmora 前女友养成", "收集图标，看她慢慢长大。", "#f06292"},
    {"2", "猫罐头大作战", "喂饱每一只猫，解锁它们的故事。", "#ffb74d"},
    {"3", "星空邮局", "把信送到星星的另一边。", "#7986cb"},
};

// The title is escaped here, while head and body go in as finished markup and must have been
// escaped before. The head lands after the shared style, so a rule of equal weight in it wins:
// that is how the transparent background in kAdStyle replaces the pink one set on body.
std::string document(std::string_view title, std::string_view head, std::string_view body) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>";
  out += htmlEscape(title);
  out += "</title><style>body{margin:0;font-family:sans-serif;background:#fff5f8;color:#544440}"
         "a{color:#d81b60}.card{margin:12px;padding:14px;border-radius:12px;background:#fff;"
         "border:2px solid #f8bbd0}.title{font-size:20px;font-weight:bold}.button{display:inline-block;"
         "margin-top:8px;padding:8px 18px;border-radius:18px;background:#f06292;color:#fff;"
         "text-decoration:none;font-weight:bold}.mark{border-color:#d81b60}</style>";
  out += head;
  out += "</head><body>";
  out += body;
  out += "</body></html>\n";
  return out;
}

// The parameter from is the name of the query field that carries the product, not a value:
// storePage() passes "product", which gives "store.php?product=2" for the second game. The link is
// put together first and then escaped as a whole.
std::string gameCard(std::string_view base, const Game &g, std::string_view from, bool mark) {
  std::string card = "<div class=\"card";
  if (mark) card += " mark";
  card += "\"><div class=\"title\" style=\"color:";
  card += g.colour;
  card += "\">" + htmlEscape(g.title) + "</div><div>" + htmlEscape(g.line) + "</div><a class=\"button\" href=\"" +
          htmlEscape(std::string(base) + "store.php?" + std::string(from) + "=" + g.product) + "\">去看看</a></div>";
  return card;
}

}  // namespace

// Both quote characters are covered, so the result fits into text and into attribute values of
// either quoting. It must run once per value: a second pass would turn "&amp;" into "&amp;amp;"
// and the reader would see the entity. Bytes of multi-byte UTF-8 characters match no case and pass
// unchanged.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, not characters: 女 is E5 A5 B3 in UTF-8 and becomes "%E5%A5%B3". The loop
  // variable is unsigned because a negative char would make ch >> 4 a negative index into kDigits.
  for (unsigned char ch : text) {
    bool unreserved = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                      ch == '-' || ch == '.' || ch == '_' || ch == '~';
    if (unreserved) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kDigits[ch >> 4];
      out += kDigits[ch & 0xf];
    }
  }
  return out;
}

// The og: and twitter: entries are what a chat or social app reads to draw its preview of the
// link; the body is for the person who opens it.
std::string shareCardPage(std::string_view base) {
  std::string url = htmlEscape(std::string(base) + "sc.php");
  std::string head = "<meta property=\"og:title\" content=\"Velmora 前女友养成\">"
                     "<meta property=\"og:description\" content=\"她又吃醋了！收集图标，看她慢慢长大。\">"
                     "<meta property=\"og:url\" content=\"" + url + "\"><meta name=\"twitter:card\" content=\"summary\">";
  std::string body = "<div class=\"card mark\"><div class=\"title\">Velmora 前女友养成</div>"
                     "<p>她又吃醋了！点一点饮料，收集图标，看她慢慢长大。</p>"
                     "<p>喜欢的话，请给我们一个好评吧！</p>"
                     "<a class=\"button\" href=\"" + htmlEscape(std::string(base) + "store.php?from=review") +
                     "\">去评价</a></div>";
  return document("Velmora 前女友养成", head, body);
}

std::string storePage(std::string_view base, std::string_view highlightProduct) {
  std::string body = "<div class=\"card\"><div class=\"title\">我们的其他游戏</div></div>";
  // highlightProduct is a string_view, so == compares the text and not the pointers. A product
  // that matches no game, or an empty one, leaves the cards unmarked.
  for (const Game &g : kGames) body += gameCard(base, g, "product", g.product == highlightProduct);
  return document("我们的其他游戏", "", body);
}

// The message appears in two encodings: percent-encoded inside the link and HTML-escaped as
// visible text. The refresh entry opens the link without scripts, the script does so where they
// run, and the button remains for a browser that follows neither.
std::string linePage(std::string_view message) {
  // Without the encoding, a '?' or '#' in the message would end the path of the link and cut the
  // text short.
  std::string target = "line://msg/text/" + percentEncode(message);
  std::string href = htmlEscape(target);
  // The script reads the link back from the page, so the message never appears inside script text.
  std::string head = "<meta http-equiv=\"refresh\" content=\"0;url=" + href + "\">";
  std::string body = "<div class=\"card\"><div class=\"title\">分享到 LINE</div><p>" + htmlEscape(message) +
                     "</p><a id=\"go\" class=\"button\" href=\"" + href +
                     "\">打开 LINE</a></div><script>location.href=document.getElementById('go').href;</script>";
  return document("LINE", head, body);
}

std::string videoPage(std::string_view returnUrl, std::string_view solt, std::string_view hash, long countdownSeconds) {
  std::string target = std::string(returnUrl) + "?solt=" + std::string(solt) + "&hash=" + std::string(hash);
  std::string href = htmlEscape(target);
  std::string seconds = std::to_string(countdownSeconds);
  std::string body =
      "<div class=\"card mark\" style=\"text-align:center\"><div class=\"title\">奖励视频</div>"
      "<p>观看结束后会自动回到游戏。</p><p style=\"font-size:48px;font-weight:bold\" id=\"count\">" + seconds +
      "</p><a id=\"back\" class=\"button\" href=\"" + href + "\" style=\"display:none\">回到游戏</a></div>"
      // At the end the page first offers the way back to a game running in a tab of this browser
      // (same origin): the game takes the URL over a channel, checks it as an app-opening URL and
      // says so, and this tab closes. With no game answering, the URL opens the app.
      "<script>var n=" + seconds + ";var t=setInterval(function(){n--;document.getElementById('count')"
      ".textContent=n>0?n:'0';if(n<=0){clearInterval(t);back();}},1000);"
      "function back(){var a=document.getElementById('back');a.style.display='inline-block';var url=a.href;"
      "var open=function(){location.href=url;};var c;try{c=new BroadcastChannel('velmora-open');}catch(e){return open();}"
      "var taken=false;c.onmessage=function(e){if(!e.data||e.data.type!=='taken'||e.data.url!==url)return;taken=true;"
      "document.getElementById('count').textContent='✓';a.textContent='奖励已送达，请回到游戏';"
      "a.removeAttribute('href');window.close();};"
      "c.postMessage({type:'open',url:url});setTimeout(function(){if(!taken)open();},800);}</script>";
  return document("奖励视频", "", body);
}

namespace {

// An ad's picture: the art generator's key art, carried in the page.
std::string picture(int game, std::string_view shape, int width, int height, std::string_view style = "") {
  // Gives names such as "game-2-banner". For a name that is not built in, adPictureDataUrl()
  // returns an empty string and the page is still built, with an empty src.
  std::string name = "game-" + std::to_string(game) + "-" + std::string(shape);
  std::string out = "<img src=\"" + adPictureDataUrl(name) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" alt=\"\"";
  // The style goes into the attribute unescaped; the calls in this file pass literals without
  // quotes.
  if (!style.empty()) out += " style=\"" + std::string(style) + "\"";
  return out + ">";
}

int gameNumber(const Game &g) { return g.product[0] - '0'; }

// Ad pages draw on a transparent ground: the web view's frame (or the screen) shows around them.
constexpr std::string_view kAdStyle =
    "<style>html,body{background:transparent}body{font-size:16px}"
    ".ad{display:block;text-decoration:none;color:#544440}"
    ".go{display:inline-block;padding:6px 16px;border-radius:16px;background:#f06292;color:#fff;"
    "font-weight:bold;text-decoration:none}</style>";

std::string adDocument(std::string_view body) { return document("广告", kAdStyle, body); }

}  // namespace

// Each branch builds one kind of page and returns. An unknown kind falls through to the empty
// string, which cannot be mistaken for a page because document() always writes its frame. Two
// kinds advertise a single game, the other two list the whole table.
std::string houseAdPage(std::string_view base, std::string_view kind) {
  const Game &g = kGames[1];
  std::string b(base);
  if (kind == "interstitial") {
    // Sized for the 600 × 500 view in the game's frame; "#close" resolves to "…interstitial.html#close".
    std::string body = "<div style=\"text-align:center;padding:14px 20px\">" + picture(gameNumber(g), "banner", 540, 230) +
                       "<div class=\"title\" style=\"color:" + g.colour + ";margin-top:10px;font-size:28px\">" +
                       htmlEscape(g.title) + "</div><p style=\"margin:8px 0 14px 0;font-size:20px\">" + htmlEscape(g.line) +
                       "</p><a class=\"go\" style=\"font-size:24px;padding:10px 40px;border-radius:24px\" href=\"" +
                       htmlEscape(b + "store.php?from=interstitial") +
                       "\">免费下载</a><p style=\"margin-top:16px\"><a href=\"#close\" style=\"color:#a08890;font-size:18px\">"
                       "关闭</a></p></div>";
    return adDocument(body);
  }
  if (kind == "wall") {
    // This outer div paints the ground behind the whole list. It stays open across the loop and is
    // closed in the return statement.
    std::string body = "<div style=\"background:#fff5f8;padding:12px 0 24px 0\"><div class=\"card\" style=\"text-align:center\">"
                       "<div class=\"title\" style=\"font-size:28px\">推荐游戏</div>"
                       "<a href=\"#close\" style=\"font-size:18px\">关闭</a></div>";
    for (const Game &game : kGames) {
      // The '&' between the two query fields becomes "&amp;" in the attribute and the browser
      // turns it back, so the link it follows ends in "store.php?from=wall&product=2" for the
      // second game.
      body += "<div class=\"card\" style=\"text-align:center\">" + picture(gameNumber(game), "banner", 540, 230) +
              "<div class=\"title\" style=\"color:" + game.colour + "\">" + htmlEscape(game.title) + "</div><div>" +
              htmlEscape(game.line) + "</div><a class=\"button\" href=\"" +
              htmlEscape(b + "store.php?from=wall&product=" + game.product) + "\">去看看</a></div>";
    }
    // Passes no kAdStyle, so this page keeps the opaque ground of the shared style.
    return document("推荐游戏", "", body + "</div>");
  }
  if (kind == "affiliate") {
    std::string body = "<div class=\"card\" style=\"text-align:center\"><div class=\"title\" style=\"font-size:26px\">"
                       "限时推荐</div></div>";
    for (const Game &game : kGames) {
      // The icon floats, so the card has to end with a clear:both block; without it the border
      // could close above the lower edge of the picture.
      body += "<div class=\"card\">" + picture(gameNumber(game), "icon", 100, 100, "float:left;margin-right:12px") +
              "<div class=\"title\" style=\"color:" + game.colour + "\">" + htmlEscape(game.title) + "</div><div>" +
              htmlEscape(game.line) + "</div><a class=\"button\" href=\"" +
              htmlEscape(b + "store.php?product=" + game.product) + "\">去看看</a><div style=\"clear:both\"></div></div>";
    }
    body += "<div class=\"card\" style=\"text-align:center\"><a href=\"#close\">关闭</a></div>";
    return document("限时推荐", kAdStyle, body);
  }
  if (kind == "pellow") {
    // The 180 × 150 view on the home screen, over its framed background picture.
    std::string body = "<a class=\"ad\" href=\"" + htmlEscape(b + "store.php?from=pellow") +
                       "\" style=\"text-align:center;padding-top:6px\">" + picture(gameNumber(g), "icon", 96, 96) +
                       "<div style=\"font-weight:bold;font-size:15px;color:" + g.colour + "\">" + htmlEscape(g.title) +
                       "</div><div style=\"font-size:13px\">新游戏上线！</div></a>";
    return adDocument(body);
  }
  return {};
}

std::string webViewAdPage(std::string_view base, std::string_view slot, bool icon) {
  const Game &g = kGames[slot.size() % std::size(kGames)];
  std::string link = htmlEscape(std::string(base) + "store.php?from=" + percentEncode(slot));
  std::string body;
  const bool strip = slot == "icon" || slot == "charge_icon_home" || slot == "icon_home" ||
                     slot == "album_icon_home" || slot == "screen_icons";
  if (icon && strip) {
    // The full-width icon rows (100 to 135 high): our three games side by side, on a light card so
    // the titles read over any scene, the story's night included.
    body = "<div style=\"text-align:center;padding:4px 0 2px 0;margin:0 16px;background:#fffaf7;"
           "border:2px solid #f8bbd0;border-radius:14px\">";
    for (const Game &game : kGames) {
      body += "<a class=\"ad\" href=\"" +
              htmlEscape(std::string(base) + "store.php?from=" + percentEncode(slot) + "&product=" + game.product) +
              "\" style=\"display:inline-block;vertical-align:top;width:136px;margin:0 10px;text-align:center\">" +
              picture(gameNumber(game), "icon", 64, 64) +
              "<div style=\"font-weight:bold;font-size:13px;white-space:nowrap;color:" +
              game.colour + "\">" + htmlEscape(game.title) + "</div></a>";
    }
    body += "</div>";
  } else if (icon) {
    // Icon slots are 135 × 135 or 200 × 120; the picture and a short title fit both.
    body = "<a class=\"ad\" href=\"" + link + "\" style=\"text-align:center;padding-top:4px\">" +
           picture(gameNumber(g), "icon", 84, 84) + "<div style=\"font-weight:bold;font-size:14px;color:" + g.colour +
           "\">" + htmlEscape(g.title) + "</div></a>";
  } else {
    // Banners are the full width by 100.
    body = "<a class=\"ad\" href=\"" + link + "\" style=\"margin:6px 10px;padding:6px;height:76px;background:#ffffff;"
           "border:2px solid #f8bbd0;border-radius:12px\">" +
           picture(gameNumber(g), "icon", 76, 76, "float:left;margin-right:12px") +
           "<span class=\"go\" style=\"float:right;margin-top:20px\">去看看</span>"
           "<div style=\"font-weight:bold;font-size:22px;margin-top:6px;color:" + std::string(g.colour) + "\">" +
           htmlEscape(g.title) + "</div><div style=\"font-size:17px\">" + htmlEscape(g.line) + "</div></a>";
  }
  return adDocument(body);
}

std::string errorPage(std::string_view message) {
  return document("错误", "", "<div class=\"card\">" + htmlEscape(message) + "</div>");
}

}  // namespace velmora::server
