// Reaches across its own floor.
#include "lsp/side.h"
