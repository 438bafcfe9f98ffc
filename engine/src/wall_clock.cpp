#include "velmora/engine/wall_clock.h"
