// What a player does with the ads the server's stock configuration serves: closes the house ads
// that come over the screen, and watches the web rewarded video in the browser to its end.
#pragma once

#include "game/driver/command_interpreter.h"
#include "support/game_fixture.h"

#include <string>

namespace velmora::game::testing {

/// Every house ad over the screen closed the way a player closes it (the interstitial's close
/// button, the affiliate panel's close icon, a wall's close link), each waited out until it has
/// faded or slid away. True when there was one.
bool closeHouseAds(DriverHost& host);
/// A new screen looked at for a moment: the house interstitial its scene change may bring has come
/// up (the mediation's delay and its growing in) and is closed. True when there was one.
bool closeNewScreensHouseAds(DriverHost& host);
/// The same through a runner's commands (`tap` by value, `webviews` and `navigate`).
bool closeHouseAds(DriverProcess& runner);

/// The player's browser on the web rewarded video at `videoUrl` (the server's page, played to its
/// end): the page's way back into the app, "velmora://open?solt=…&hash=…". Empty when the page
/// could not be fetched or carries none.
std::string watchWebVideo(const std::string& videoUrl);

}  // namespace velmora::game::testing
