#include "velmora/engine/alert.h"
