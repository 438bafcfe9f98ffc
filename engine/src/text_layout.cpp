#include "velmora/engine/text_layout.h"
