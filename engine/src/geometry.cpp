#include "velmora/engine/geometry.h"
