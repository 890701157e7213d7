// Names no folder.
#include "low.h"
