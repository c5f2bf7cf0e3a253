/*
 * Runs the format's shared block walk over a file's bytes, noting positions as it steps.
 */
#include "host/file_bytes.h"

namespace zazid::host {

static_assert(format::ByteSource<const FileBytes>);

BlockWalk WalkToBlock(const FileBytes &file, int64_t walkStart, uint16_t wanted) {
    BlockWalk walk;
    int64_t lastBlockPos = -1;
    static_cast<format::BlockWalk &>(walk) =
        format::WalkToBlock(file, walkStart, wanted, [&](int64_t stepped) {
            // Steps outside the file are passed over, so the last readable position stands.
            if (file.holds(stepped, layout::kBlockHeaderSize)) lastBlockPos = stepped;
        });
    walk.lastBlockPos = lastBlockPos;
    return walk;
}

}  // namespace zazid::host
