/*
 * Turns an errno value into an Error, with a fixed message for ENOENT and the system's text
 * otherwise.
 */
#include "host/open_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace zazid::host {

Error OpenFailure(int error) {
    if (error == ENOENT) return Error{ErrorCode::NoSuchFile, "no such file"};
    return Error{ErrorCode::NotReadable, std::string("cannot open it: ") + std::strerror(error)};
}

}  // namespace zazid::host
