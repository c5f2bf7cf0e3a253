// SHA-256 digests for the manifest, by OpenSSL's libcrypto (loaded when the
// first digest is made).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zazid::rfxdump {

// Why digests cannot be made (libcrypto or one of its routines could not be
// loaded), or nothing when they can. A run that needs digests asks first.
std::optional<std::string> Sha256Unavailable();
// Why the library of that file name cannot give digests, or nothing when it
// can: what Sha256Unavailable asks of the installed libcrypto.
std::optional<std::string> DigestLibraryProblem(const std::string &fileName);

// The digest of the bytes, as 64 lower-case hexadecimal digits; nothing when
// it cannot be made.
std::optional<std::string> Sha256Hex(std::span<const uint8_t> bytes);
// The digest of the file at path; nothing when it cannot be read.
std::optional<std::string> Sha256OfFile(const std::string &path);

}  // namespace zazid::rfxdump
