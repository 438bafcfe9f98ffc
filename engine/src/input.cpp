#include "velmora/engine/input.h"
