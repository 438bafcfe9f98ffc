#include "velmora/engine/random.h"
