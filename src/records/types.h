// Types that the three parts of the checker share.
#pragma once

#include <cstdint>

namespace nestcheck {

// Lines, indentations and counters: wide enough that no input can wrap them.
using Num = std::int64_t;

}  // namespace nestcheck
