#include "velmora/engine/http.h"
