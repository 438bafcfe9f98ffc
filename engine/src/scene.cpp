#include "velmora/engine/scene.h"
