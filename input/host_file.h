// The host's I/O object as the stream sees it: the public declaration, with
// its slot offsets pinned.
#pragma once

#include <cstddef>

#include "zazid/host_file.h"

static_assert(sizeof(HostFile) == 9 * sizeof(void *));
static_assert(offsetof(HostFile, read) == 8);
static_assert(offsetof(HostFile, seek) == 24);
static_assert(offsetof(HostFile, tell) == 32);
static_assert(offsetof(HostFile, query) == 40);
static_assert(offsetof(HostFile, seek64) == 56);
static_assert(offsetof(HostFile, tell64) == 64);
