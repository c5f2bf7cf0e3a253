// SHA-256 digests for the manifest, by OpenSSL's libcrypto (loaded when the
// first digest is made).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "zazid/host/result.h"

namespace zazid::rfxdump {

// Whether digests can be made, or why not (libcrypto or one of its routines
// could not be loaded). A run that needs digests asks first.
host::Result<void> Sha256Available();
// Whether the library of that file name can give digests, or why not: what
// Sha256Available asks of the installed libcrypto.
host::Result<void> DigestLibraryUsable(const std::string &fileName);

// The digest of the bytes, as 64 lower-case hexadecimal digits; nothing when
// it cannot be made.
std::optional<std::string> Sha256Hex(std::span<const uint8_t> bytes);
// The digest of the file at path; nothing when it cannot be read.
std::optional<std::string> Sha256OfFile(const std::string &path);

}  // namespace zazid::rfxdump
