// The "something on screen changed" signal: the tree's signature follows every drawn property and
// nothing else, and the watch asks for a frame only when the signature or a raised change moved.
#include <gtest/gtest.h>

#include <functional>

#include "velmora/engine/headless.h"
#include "velmora/engine/redraw.h"

namespace velmora::engine {
namespace {

class RedrawSignatureTest : public ::testing::Test {
 protected:
  // Hashes the whole tree from the stage down, so a change in a nested child shows up too.
  std::uint64_t signature() { return signatureOf(*h.platform().display().stage()).hash; }
  Headless h;
};

TEST_F(RedrawSignatureTest, every_drawn_property_changes_the_signature) {
  Display& d = h.platform().display();
  auto group = d.newGroup();
  auto box = d.newRect(group, 10, 10, 20, 20);
  auto text = d.newText(TextDef{.parent = group, .text = "你好"});
  auto round = d.newRoundedRect(group, 50, 50, 40, 40, 4);
  // Applied one after another and never undone, so each entry has to differ from the state the
  // earlier ones left. The box can still move to the front because the text and the rounded rect
  // were added after it.
  const std::function<void()> changes[] = {
      [&] { box->x += 1; },          [&] { box->y += 1; },           [&] { box->alpha = 0.5; },
      [&] { box->xScale = -1; },     [&] { box->rotation = 15; },    [&] { box->fill = Color{1, 2, 3, 255}; },
      [&] { box->width = 30; },      [&] { box->stroke = Color{9, 9, 9, 255}; },
      [&] { text->setText("再见"); }, [&] { text->setFont(std::string(systemFontBold), 30); },
      [&] { round->cornerRadius = 8; }, [&] { group->x = 5; },     [&] { box->toFront(); },
      [&] { d.newCircle(group, 1, 1, 3); }, [&] { box->isVisible = false; },
  };
  // Compared with the previous signature rather than the first, so each change has to show by
  // itself.
  std::uint64_t last = signature();
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    changes[i]();
    const std::uint64_t now = signature();
    EXPECT_NE(now, last) << "change " << i;
    last = now;
  }
  box->name = "renamed";  // not drawn
  box->value = "tap";
  EXPECT_EQ(signature(), last);
}

TEST_F(RedrawSignatureTest, the_watch_draws_on_change_a_raised_change_or_a_turning_spinner) {
  RedrawWatch& watch = h.platform().redraw();
  const Group& stage = *h.platform().display().stage();
  // needsDraw() remembers what it was given, which is why the same question asked again right away
  // gets the answer false.
  EXPECT_TRUE(watch.needsDraw(signatureOf(stage))) << "the first frame";
  EXPECT_FALSE(watch.needsDraw(signatureOf(stage)));
  // The second argument is compared along with the signature: the tree is unchanged here, and the
  // new value 7 alone asks for a frame.
  EXPECT_TRUE(watch.needsDraw(signatureOf(stage), 7)) << "the backend's own layer changed";
  EXPECT_FALSE(watch.needsDraw(signatureOf(stage), 7));
  watch.invalidate();
  EXPECT_TRUE(watch.needsDraw(signatureOf(stage), 7));
  auto spinner = h.platform().display().newSpinner(nullptr, 0, 0, 10, 10);
  spinner->start();
  // Uses up the frame caused by adding and starting the spinner. Only then does the next call show
  // that turning alone keeps asking for frames. The same extra call after stop() absorbs the last
  // change.
  watch.needsDraw(signatureOf(stage), 7);
  EXPECT_TRUE(watch.needsDraw(signatureOf(stage), 7)) << "a started spinner turns every frame";
  spinner->stop();
  watch.needsDraw(signatureOf(stage), 7);
  EXPECT_FALSE(watch.needsDraw(signatureOf(stage), 7));
  EXPECT_GT(watch.skipped(), 0u);
}

}  // namespace
}  // namespace velmora::engine
