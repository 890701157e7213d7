// Reaches up a floor.
#include "cli/high.h"
