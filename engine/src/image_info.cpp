#include "velmora/engine/image_info.h"
