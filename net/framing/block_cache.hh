#pragma once
// Large packet blocks kept for the next packets instead of going back to
// the system.
#include <cstddef>

namespace net {

/// A block of at least `size` bytes for a packet, as std::malloc gives
/// (freed with std::free, grown with std::realloc): for a large size one
/// kept by give_block when one of about that size is there. Null when none
/// can be had.
///
/// Blocks of a megabyte come and go for every block of a transfer. The
/// allocator hands them back to the system (unmapped, or its heap trimmed)
/// and the next one is made of fresh pages, which the system must find and
/// clear, and which a virtual machine's host may have to supply anew: a
/// copy into them costs several times one into pages used before.
void* take_block(std::size_t size);

/// Gives back a block from take_block, std::malloc or std::realloc (null
/// is no block): a large one is kept for the next take_block, and the
/// oldest kept ones are freed as far as needed to stay within
/// limits::kept_block_bytes; a small one is freed. Any thread.
void give_block(void* block);

}  // namespace net
