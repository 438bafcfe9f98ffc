#include "velmora/engine/runtime.h"
