#include "velmora/engine/storage.h"
