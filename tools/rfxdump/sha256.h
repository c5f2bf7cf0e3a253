// SHA-256 digests for the manifest, by OpenSSL's libcrypto (loaded when the
// first digest is made).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zazid::rfxdump {

// The digest of the bytes, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const uint8_t> bytes);
// The digest of the file at path; nothing when it cannot be read.
std::optional<std::string> Sha256OfFile(const std::string &path);

}  // namespace zazid::rfxdump
