#pragma once
/// \file
/// What the game may ask about the device. A setting, not a probe: the headless runner and the
/// desktop build choose a profile so both phone branches of the game can be played and tested.

#include <string>

namespace velmora::engine {

struct DeviceProfile {
  std::string platformName = "Android";  ///< "Android" or "iPhone OS"
  std::string platformVersion = "4.4";
  std::string model = "Velmora Desktop";
  std::string deviceId = "00000000-0000-4000-8000-000000000000";
  std::string language = "zh";
  double contentWidth = 640;
  double contentHeight = 1136;  ///< the configured content height
  /// Content height of the actual screen under letterbox scaling (≥ contentHeight on tall screens).
  double actualContentHeight = 1136;
  bool isSimulator = false;
  /// The page of the browser build: no share sheet or app of the phone's own, posts go through web pages.
  bool inBrowser = false;

  bool isAndroid() const { return platformName == "Android"; }
  bool isIos() const { return platformName == "iPhone OS"; }
};

}  // namespace velmora::engine
