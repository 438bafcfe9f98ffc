#include "velmora/engine/json.h"
