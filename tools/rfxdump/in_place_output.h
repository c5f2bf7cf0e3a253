// The parts of an output written into an existing file in place: where its
// directory takes no new file (a folder the user cannot write, holding a
// file the user can), the conversion goes to a scratch file elsewhere and
// is copied over the existing file only once it is complete, as a shell
// redirection would write it but never half-converted.
#pragma once

#include <string>

namespace zazid::rfxdump {

// The existing regular file `name` in the directory, opened for writing
// and not cut yet, never through a symbolic link and never a FIFO or a
// device; -1 and errno on failure.
int OpenExistingForWriting(int directory, const std::string &name);

// An unnamed file for reading and writing in the temporary directory
// ($TMPDIR, else /tmp), which `directory` is set to; closed, it vanishes.
// -1 and errno on failure.
int OpenScratchFile(std::string &directory);

// Writes the whole of `source`, from its start, over `target`, which is cut
// to that length first. 0 or the errno of the failure.
int CopyOver(int source, int target);

}  // namespace zazid::rfxdump
