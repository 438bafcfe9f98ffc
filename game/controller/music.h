// The background music as the story, home and evolution screens switch it: "stop the music loop"
// ends the loop and frees the sound bank's single loop slot, so the next loopPlay starts afresh.
#pragma once

#include <string>

namespace velmora::game::music {

void stopLoop();
/// Stops the loop playing and starts `name` looping.
void switchLoop(const std::string& name);

}  // namespace velmora::game::music
