#include "velmora/engine/web_view.h"
