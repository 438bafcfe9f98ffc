// The episode player's pictures drawn from the scene descriptions written beside the story lines
// (assets/data/story_scenes.json): who is there, where they stand, their pose, facing and mood,
// what they stand on or hold, and the things of the line. Each drawn element is wrapped in a group
// marked data-element="NAME", so the description check can see that it is in the picture.
#pragma once

#include <optional>
#include <string>

namespace artgen {

/// Reads the descriptions; without a call no scene pictures can be drawn.
void loadStoryScenes(const std::string& file);

/// The whole-screen picture (640 x 1136, transparent round the figures) of story scene `n`, or
/// nothing when no description names that picture.
std::optional<std::string> drawStoryScene(int n);

}  // namespace artgen
