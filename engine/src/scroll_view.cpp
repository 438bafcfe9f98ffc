#include "velmora/engine/scroll_view.h"
