#include "velmora/engine/timer.h"
