#include "velmora/engine/easing.h"
