#include "velmora/engine/display.h"
