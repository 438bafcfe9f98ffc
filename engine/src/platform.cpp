#include "velmora/engine/platform.h"
