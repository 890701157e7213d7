// Reaches down, and to the public headers: both allowed.
#include "context/low.h"
#include "nestcheck/nestcheck.h"
