// Why a file could not be opened for reading, from the errno of the failed
// open: the same code and message for every HostFile opened from a path.
#pragma once

#include "zazid/host/result.h"

namespace zazid::host {

// NoSuchFile for a missing file, NotReadable with the system's reason for
// any other. The message leaves out the path, which the caller adds.
Error OpenFailure(int error);

}  // namespace zazid::host
