// The engine as the game reaches it: one running engine per process, set by the app's main before
// start-up and cleared after shut-down. Game modules take the facilities they need from here.
#pragma once

namespace velmora::engine {
class Platform;
struct DeviceProfile;
class WallClock;
class Audio;
class Random;
class Storage;
class Http;
class Timers;
class Transitions;
class Alerts;
class Display;
class SceneManager;
class Runtime;
}  // namespace velmora::engine

namespace velmora::game {

void setPlatform(engine::Platform* platform);
bool hasPlatform();
engine::Platform& platform();

engine::Storage& storage();
engine::Http& http();
engine::Timers& timers();
engine::Transitions& transitions();
engine::Alerts& alerts();
engine::Display& display();
engine::SceneManager& scenes();
engine::Runtime& runtime();
const engine::DeviceProfile& device();
engine::WallClock& wallClock();
engine::Audio& audio();
engine::Random& rng();

}  // namespace velmora::game
