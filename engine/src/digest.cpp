#include "velmora/engine/digest.h"
