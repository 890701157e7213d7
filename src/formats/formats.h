// The renderer of each output format, for the front ends.
#pragma once

#include <memory>

#include "records/renderer.h"

namespace nestcheck {

// modern: the run is under --modern, whose rules a format that lists rules lists too.
std::unique_ptr<Renderer> make_renderer(Format format, bool modern);

}  // namespace nestcheck
