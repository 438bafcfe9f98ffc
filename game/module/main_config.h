// The global configuration (Module.main_config) and the build flags: screen metrics, the device
// identifier, the game server base URL, folder prefixes, the launch counter and the share texts of
// the ad configuration. Every module reads these fields by the game's names.
#pragma once

#include "game/module/json.h"

#include <string>

namespace velmora::game {

struct MainConfig {
  // Build flags, set first.
  bool isDebug = false;
  /// A fresh install's start screen offers "输入继承码" (BootOptions::offerTransfer).
  bool offerTransfer = false;
  bool isTested = false;
  bool isDeveloped = true;
  int HitTestAlha = 0;

  int app_ver = 1;
  std::string userInfoDataFile = "userInfo.txt";
  std::string default_message = "这个应用很有趣！";
  double _W = 640;
  double _H = 1136;
  double _SH = 0;
  std::string device_id;
  std::string urlBase = "http://127.0.0.1:8080/side/velmora/";
  std::string ImgDir = "Images/";
  std::string ViewDir = "View.";
  std::string ModelDir = "Model.";
  std::string ContDir = "Controller.";
  std::string ModDir = "Module.";
  std::string PluginDir = "Plugin.";
  std::string AudioDir = "Audio/";
  std::string JsonDir = "Json/";

  /// Launches since installation, counted in "login_num.txt".
  int login_num = 0;
  /// The `share` object of the ad configuration answer; null until one arrives.
  Json share_data;
};

/// The process-wide configuration.
MainConfig& mainConfig();
/// Back to the values of a fresh process (a new launch in the same process; tests).
void resetMainConfig();

}  // namespace velmora::game
