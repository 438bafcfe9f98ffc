#include "velmora/engine/audio.h"
