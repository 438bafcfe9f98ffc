#include "game/controller/charge_reward.h"

#include "game/controller/charge.h"
#include "game/controller/playerInfo.h"
#include "game/controller/point.h"
#include "game/controller/sound.h"
#include "game/model/charge_model.h"
#include "game/model/shop_model.h"
#include "game/model/user_model.h"
#include "game/module/game_config.h"
#include "game/module/library.h"
#include "game/module/main_config.h"
#include "game/module/modal_queue.h"
#include "game/module/platform.h"
#include "game/module/print.h"
#include "game/module/random.h"
#include "game/plugin/ads.h"
#include "game/plugin/analytics.h"
#include "game/plugin/inAppBilling/transaction.h"
#include "game/view/charge_view.h"

#include <velmora/engine/platform.h>
#include <velmora/engine/timer.h>
#include <velmora/engine/wall_clock.h>

#include <cstdio>

namespace velmora::game {

std::string ChargeRewards::P() { return gameConfig().charge_potion_name; }
std::string ChargeRewards::I() { return gameConfig().charge_icon_name; }

std::string ChargeRewards::useItemMessage() {
  return "消费回复蓄力的" + P() + "，将" + I() + "全回复吗？（确定获得稀有" + I() + "1个！）";
}

// The two variants differ only in the comma before the collectible's name, which the waiting
// dialog's variant leaves out.
std::string ChargeRewards::noItemsMessage(bool fromWaiting) {
  return "消费回复蓄力的" + P() + "没有。消费回复蓄力的" + P() + (fromWaiting ? "" : "，") + I() + "将全回复。";
}

namespace {

// A field that `toNumber` cannot convert gives the fallback, so callers choose what a new player's
// empty record means.
double recordNumber(const char* key, double fallback) {
  std::optional<Json> value = toNumber(field(playerInfoData(), key));
  return value ? value->get<double>() : fallback;
}

double sessionItems() {
  std::optional<Json> item = toNumber(field(userInfoData(), "item"));
  return item ? item->get<double>() : 0;
}

std::string itemTitle() { return "☆消费回复蓄力的" + ChargeRewards::P() + "☆"; }

// Work that comes due after the stage clear has begun is dropped with the screen it was meant for.
void later(int ms, std::function<void()> work) {
  // The scene is looked up when the timer fires, not when the work is queued, so a stage clear
  // that begins during the delay still stops it.
  timers().performWithDelay(ms, [work = std::move(work)](const engine::TimerEvent&) {
    if (ChargeScene* scene = ChargeScene::current(); scene && scene->is_limited) return;
    work();
  });
}

// The local time as 14 digits: year, month, day, hour, minute, second.
std::string stamp() {
  engine::LocalDate d = wallClock().date();
  char text[32];
  // Zero padding keeps each part at a fixed width, so hour 7 is written 07. Fourteen digits and
  // the terminator take 15 of the 32 bytes.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, d.hour, d.min, d.sec);
  return text;
}

void missing(const std::string& what) { VPRINT("charge: " + what + " is not in this build"); }

}  // namespace

bool ChargeRewards::clearing() const { return scene_.is_limited; }

void ChargeRewards::message(const std::string& text) {
  alerts().showAlert(engine::AlertDef{.title = "", .message = text, .buttons = {"OK"}, .onComplete = {}});
}

void ChargeRewards::dialog(const std::string& choice, const std::string& title, const std::string& text,
                           std::vector<std::string> buttons) {
  // Leaves before `pending` is touched, so a dialog suppressed by the stage clear does not replace
  // the question already stored.
  if (clearing()) return;
  // One string serves every dialog opened here, so only one question can be tracked at a time; a
  // second dialog would change how the first one's answer is read.
  pending = choice;
  alerts().showAlert(engine::AlertDef{.title = title,
                                      .message = text,
                                      .buttons = std::move(buttons),
                                      .onComplete = [this](const engine::AlertEvent& event) { answered(event); }});
}

void ChargeRewards::answered(const engine::AlertEvent& event) {
  // Button indexes start at 1 and the accepting button is listed first, so a refusal or an alert
  // closed without a click ends here.
  if (event.action != engine::AlertAction::clicked || event.index != 1) return;
  if (pending == "share") {
    pending.clear();
    share("charge", 20, "twitter");
  } else if (pending == "consume") {
    useItem();
    pending.clear();
  } else if (pending == "purchase") {
    pending.clear();
    scene_.hideBanners();
    sceneflow().showOverlay("Controller.shop");
  } else if (pending == "charge") {
    pending.clear();
    recovery();
  } else if (pending == "reward") {
    // Must be set before the ad starts: `videoRewarded` takes no argument and grants nothing for
    // an empty purpose.
    videoPurpose = "recover";
    stopMusic();
    ads().show("rewardedVideo");
  }
}

void ChargeRewards::stopMusic() {
  Sound& bank = sound();
  bank.stop(bank.loopPlayer);
  // The handle is dropped along with the sound, so the shared bank does not keep a player that has
  // already been stopped.
  bank.loopPlayer.reset();
}

void ChargeRewards::tapped(const std::string& value) {
  const bool wallsHidden = mainConfig().isDeveloped;
  if (value == "consume") {
    if (!itemCountKnown) {
      // The count did not arrive: the use waits for the next opening of the screen to ask again.
      VPRINT("charge: the potion-item count has not arrived; the item use waits");
      return;
    }
    if (sessionItems() > 0) {
      dialog("consume", itemTitle(), useItemMessage(), {"是", "否"});
    } else {
      dialog("purchase", itemTitle(), noItemsMessage(false), {"购买", "取消"});
    }
  } else if (value == "share") {
    pending = "share";
    if (wallsHidden) {
      raiseLimit(20, "twitter");
    } else {
      dialog("share", "☆提升蓄力上限☆", "分享至SNS" + I() + "上限要增加吗？", {"分享", "暂不"});
    }
  } else if (value == "review") {
    pending = "review";
    if (wallsHidden) {
      raiseLimit(15, "review");
    } else if (recordNumber("review", 0) <= 0) {
      if (chargeLinks().showReview) {
        chargeLinks().showReview();
      } else {
        missing("the review prompt (Controller.review)");
      }
    } else {
      // Reviewed already: the button goes straight to the store page.
      platform().openURL(mainConfig().urlBase + "sc.php");
    }
  } else if (value == "charge") {
    if (wallsHidden) {
      charge_model().fullCharge();
    } else if (field(userInfoData(), "recover_type") == "reward") {
      dialog("reward", "☆回复☆", "要看动画回复吗？", {"看", "暂不"});
    } else if (recordNumber("chargeShare", 0) + recordNumber("charge_diff", 1800) <=
               static_cast<double>(wallClock().time())) {
      dialog("charge", "☆回复☆", "通过SNS分享便可回复。", {"分享", "暂不"});
    } else {
      dialog("reward", "☆回复☆", "要看动画回复吗？", {"看", "暂不"});
    }
  } else if (value == "exp") {
    double held = recordNumber("exp_num", 0);
    if (held > 0) {
      strength().increment(15);
      playerInfo().set("exp_num", *toNumber(Json(held - 1)));
    } else {
      message("exp不够！");
    }
  } else if (value == "twitter" || value == "line") {
    if (wallsHidden) {
      claimFromPopup_ = true;
      claimShare("geted" + std::to_string(random::between(1, 10000)));
      return;
    }
    Json options = scene_.geted_share_option;
    std::string type = "geted" + toText(field(options, "id"));
    auto claim = [this, type] {
      claimFromPopup_ = true;
      claimShare(type);
    };
    auto& link = value == "twitter" ? chargeLinks().shareTwitter : chargeLinks().shareLine;
    if (link) {
      // The popup's own post comes over it, not behind it.
      modalQueue().over(scene_.popupTurn, [&] { link(options, claim); });
    } else {
      missing("sharing to " + value + " (Plugin.share)");
    }
  }
}

void ChargeRewards::useItem() {
  if (sessionItems() <= 0) {
    message("回复蓄力的" + P() + "不够。");
    return;
  }
  if (!dealToken) {
    // No potion-item answer yet (or one without a token): a use cannot be sent without one.
    VPRINT("charge: no deal token held; asking the server for the potion items again");
    showModal();
    shop_model().consumeInit();
    return;
  }
  showModal();
  std::optional<std::string> id = transaction::new_(toNumber(consumeCount).value_or(Json(0)).get<std::int64_t>());
  if (!id) {
    VPRINT("charge: no user id in the session; the item use is not sent");
    hideModal();
    return;
  }
  transactionId = *id;
  if (transaction::save(transactionId, dealToken) != 0) {
    hideModal();
    return;
  }
  shop_model().consumeUnmanaged(-1, transactionId, *dealToken);
}

void ChargeRewards::shopEvent(const Event& event) {
  const Json& answer = event["data"];
  if (event.is("shop_model-failed")) {
    // The request layer has taken the busy modal down and told the player; a failed use keeps its
    // deal file, which the next start settles.
    VPRINT("charge: item service gave up", event["operation"], event["reason"]);
    if (event["operation"] == "consumeInit") itemCountKnown = false;
    return;
  }
  if (event.is("shop_model-consumeInit")) {
    hideModal();
    itemCountKnown = true;
    consumeCount = toNumber(field(answer, "consume_count")).value_or(Json());
    const Json& token = field(answer, "deal_token");
    if (token.is_string()) {
      dealToken = token.get<std::string>();
    } else {
      dealToken.reset();
    }
  } else if (event.is("shop_model-consumeUnmanaged")) {
    const Json& reason = field(answer, "reason");
    analytics().logEvent("consumeUnmanaged",
                         Json{{"result", field(answer, "result")}, {"reason", reason.is_null() ? Json("") : reason}});
    hideModal();
    if (field(answer, "result") == "success") {
      analytics().logEvent("item-concume", Json{{"level", field(playerInfoData(), "level")},
                                                {"stage", field(playerInfoData(), "storyPhase")}});
      message("使用了" + P() + "回复蓄力。");
      if (dealToken) transaction::destroy(*dealToken);
      const Json& next = field(answer, "next_deal_token");
      if (next.is_string()) {
        dealToken = next.get<std::string>();
      } else {
        dealToken.reset();
      }
      charge_model().fullCharge();
    } else if (reason == "Fatal error item is not enough") {
      message("使用了" + P() + "不够。");
    } else if (reason == "Fatal error already purchased") {
      message("使用了" + P() + "消费失败。");
    }
  } else if (event.is("shop_model-share")) {
    hideModal();
    std::string text = field(answer, "result") == "success" ? "使用了" + P() + "取得了。" : "已经取得。";
    // The answer to a post from the new-icon popup comes over the popup while it is up.
    engine::AlertHandle over = claimFromPopup_ ? scene_.popupTurn : engine::AlertHandle{};
    claimFromPopup_ = false;
    modalQueue().over(over, [&] { message(text); });
  }
}

void ChargeRewards::fullChargeFinished() {
  later(500, [this] { message("已回复。"); });
}

void ChargeRewards::waitingDialog() {
  if (clearing()) return;
  alerts().showAlert(engine::AlertDef{
      .title = "推荐等待时间游戏",
      .message = "消费回复蓄力的" + P() + "使用后" + I() + "立刻会聚集来！",
      .buttons = {"消费回复蓄力的" + P() + "使用", "打发时间", "暂不"},
      .onComplete = [this](const engine::AlertEvent& event) {
        if (event.action != engine::AlertAction::clicked) return;
        if (event.index == 1) {
          if (sessionItems() > 0) {
            // Set before the delay, and set again by `dialog` when the follow-up question opens
            // 500 ms later.
            pending = "consume";
            later(500, [this] { dialog("consume", itemTitle(), useItemMessage(), {"是", "否"}); });
          } else {
            pending = "purchase";
            later(500, [this] { dialog("purchase", itemTitle(), noItemsMessage(true), {"购买", "取消"}); });
          }
        } else if (event.index == 2) {
          if (mainConfig().isDeveloped) {
            ads().show("interstitial");
          } else {
            platform().openURL(mainConfig().urlBase + "store.php");
          }
        }
      }});
}

void ChargeRewards::raiseLimit(int limit, const std::string& flag) {
  message(I() + "上限增加了。");
  playerInfo().raise("potionLimit", limit);
  playerInfo().set(flag, 1);
  if (scene_.viewer) scene_.viewer->changeStatus();
  ChargeModel& model = charge_model();
  model.reload();
  model.stopTimer();
  model.init();
  model.startTimer();
}

Json ChargeRewards::shareOptions(const std::string& type) const {
  const MainConfig& config = mainConfig();
  // Clamping keeps the lookup inside the table: with 3 entries, stage 9 uses index 2. An empty
  // table is handled apart because its upper bound would be -1, and the stage number then picks
  // the picture.
  int avatar = gameConfig().avatar_array.empty()
                   ? scene_.stage
                   : gameConfig().avatar_array[static_cast<std::size_t>(
                         std::clamp(scene_.stage, 0, static_cast<int>(gameConfig().avatar_array.size()) - 1))];
  return Json{{"type", type},
              {"service", "twitter"},
              {"message", config.default_message},
              {"stage", scene_.stage},
              {"image", config.ImgDir + "share/banner/" + std::to_string(avatar) + ".jpg"},
              {"url", config.urlBase + "sc.php"}};
}

void ChargeRewards::share(const std::string& type, int limit, const std::string& flag) {
  Json options = shareOptions(type);
  std::function<void()> done;
  // `done` is handed to the post hook and is not run here, so without that hook nothing is
  // granted. A "recover" share refills and records its time for the check in `tapped`; other types
  // raise the limit.
  if (type == "recover") {
    done = [] {
      playerInfo().set("chargeShare", wallClock().time());
      charge_model().fullCharge();
    };
  } else {
    done = [this, limit, flag] { raiseLimit(limit, flag); };
  }
  later(500, [options, done] {
    if (chargeLinks().sharePost) {
      chargeLinks().sharePost(options, done);
    } else {
      missing("sharing (Plugin.share post)");
    }
  });
}

// The limit and flag are placeholders, since the "recover" branch of `share` does not use them.
void ChargeRewards::recovery() { share("recover", 0, ""); }

void ChargeRewards::helperTapped() {
  if (clearing()) return;
  alerts().showAlert(engine::AlertDef{.title = "幸运机会！",
                                      .message = "看动画并获得回复蓄力的" + P() + "吧！",
                                      .buttons = {"看动画", "不看"},
                                      .onComplete = [this](const engine::AlertEvent& event) {
                                        if (event.action != engine::AlertAction::clicked || event.index != 1) return;
                                        // The helper is hidden only once the offer is accepted; a
                                        // refusal leaves it on the screen.
                                        if (scene_.viewer && scene_.viewer->helper) scene_.viewer->helper->hide();
                                        videoPurpose = "ticket";
                                        stopMusic();
                                        ads().show("rewardedVideo");
                                      }});
}

void ChargeRewards::videoRewarded() {
  if (videoPurpose == "recover") {
    charge_model().fullCharge();
  } else if (videoPurpose == "ticket") {
    message(P() + "取得了。");
    // The time stamp gives claims made in different seconds different types.
    claimShare("rewarded_video-" + stamp());
  }
  // Cleared once the reward is paid, so a repeated reward event cannot pay it twice.
  videoPurpose.clear();
  stopMusic();
  sound().loopPlay("home");
}

void ChargeRewards::videoClosed() { ads().prepare("rewardedVideo"); }

void ChargeRewards::claimShare(const std::string& type) {
  showModal();
  shop_model().share(type);
}

void ChargeRewards::reviewEvent(const Event& event) {
  if (event.is("review-show")) {
    scene_.hideBanners();
  } else if (event.is("review-tapEventListener")) {
    auto removeReview = [] {
      if (chargeLinks().removeReview) chargeLinks().removeReview();
    };
    if (event["value"] == "review") {
      removeReview();
      // Set before the store page opens, because `resumed` pays the review reward only when it
      // finds this flag.
      chargeCounters().is_review = true;
      platform().openURL(mainConfig().urlBase + "sc.php");
    } else if (event["value"] == "close") {
      // A negative stage marks a dismissed prompt; a record without a stage stores -1.
      playerInfoData()["review"] = -static_cast<int>(recordNumber("storyPhase", 1));
      playerInfo().save();
      removeReview();
    }
  } else if (event.is("review-remove")) {
    scene_.showBanners();
  }
}

void ChargeRewards::resumed() {
  ChargeCounters& counters = chargeCounters();
  if (!counters.suspendTime || !counters.is_review) return;
  // Exactly 10 is still too short. Leaving here keeps `is_review` set, so a later, longer absence
  // can still earn the reward.
  if (wallClock().time() - *counters.suspendTime <= 10) return;
  // Both marks are cleared before the reward is given, so the next return to the app does not pay
  // again.
  counters.is_review = false;
  counters.suspendTime.reset();
  raiseLimit(25, "review");
  playerInfoData()["review"] = 1;
  playerInfo().save();
  if (chargeLinks().removeReview) chargeLinks().removeReview();
}

void ChargeRewards::prepareGetedShare(const Json& icon) {
  const MainConfig& config = mainConfig();
  // An id that is missing or not a number becomes 1, so the picture path and the claim type always
  // have a number to use.
  std::string id = toText(toNumber(field(icon, "id")).value_or(Json(1)));
  std::string name = field(icon, "name").is_string() ? field(icon, "name").get<std::string>() : "";
  scene_.geted_share_option = Json{
      {"type", "geted"},
      {"id", *toNumber(Json(id))},
      {"message", "稀有度☆" + toText(field(icon, "rarity")) + name + "开启！" + "\u3000" + "#ねるもか"},
      {"rarity", field(icon, "rarity")},
      {"name", name},
      {"image", config.ImgDir + "doll/" + id + "/1.png"},
      {"url", config.urlBase + "sc.php"},
  };
}

}  // namespace velmora::game
