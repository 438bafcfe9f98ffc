#include "velmora/engine/headless.h"
