// The renderer of each output format, for the front ends.
#pragma once

#include <memory>

#include "context/renderer.h"

namespace nestcheck {

std::unique_ptr<Renderer> make_renderer(Format format);

}  // namespace nestcheck
