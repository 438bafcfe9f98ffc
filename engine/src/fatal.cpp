#include "velmora/engine/fatal.h"
