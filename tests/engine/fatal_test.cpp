/*
 * Checks that `fatal` logs and aborts by default, in a death test's child process, and that a
 * replaced handler receives the message instead and may leave by throwing.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "velmora/engine/fatal.h"
#include "velmora/engine/headless.h"

namespace velmora::engine {
namespace {

TEST(FatalDeathTest, logs_the_message_and_aborts) {
  EXPECT_DEATH(fatal("Fatal error : not found id"), "Fatal error : not found id");
}

struct Fatal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(FatalTest, a_replaced_handler_sees_the_message) {
  const FatalHandler previous = setFatalHandler([](std::string_view m) { throw Fatal(std::string(m)); });
  try {
    Headless h;
    // A null listener is itself a fatal error, which reaches the handler here.
    h.platform().display().newRect(nullptr, 0, 0, 1, 1)->addEventListener("tap", nullptr);
    FAIL() << "no fatal";
  } catch (const Fatal& e) {
    EXPECT_STREQ(e.what(), "ERROR : not found listener!");
  }
  // The handler is shared by the whole process, so later tests need the previous one back.
  setFatalHandler(previous);
}

}  // namespace
}  // namespace velmora::engine
