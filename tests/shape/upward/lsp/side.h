// Includes its own room only: allowed.
#include "lsp/other.h"
