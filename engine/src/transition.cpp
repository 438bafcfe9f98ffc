#include "velmora/engine/transition.h"
