#pragma once

// Gives the memory that the allocator holds free back to the system: after a large temporary
// (the parsed store file, the encoding of a whole state) is gone, its pages would otherwise stay
// resident. Safe from any thread; a no-op where the C library has no such call.
namespace FreeMemory {

void release();

} // namespace FreeMemory
