#pragma once

#include <cstddef>

// What this process holds at the moment, for a comparison with what it held before.
namespace Testing
{

std::size_t CountHandles();
std::size_t CountThreads();

// The blocks in use on the process heap and on the C runtime's.
std::size_t CountHeapBytes();

} // namespace Testing
