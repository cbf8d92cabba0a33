// The ECDSA P-256 check of a launcher release's signature, through BCrypt:
// the SHA-256 of a text, then BCryptVerifySignature with a public key given
// as its X and Y coordinates. The rule around it (which text, which keys) is
// update/release_signature.h.
//
// Any thread; no state.
#pragma once

#include <cstdint>
#include <string>

// True when signature (64 bytes: r then s, 32 each) is key's ECDSA P-256
// signature of the SHA-256 of text; key is 64 bytes, X then Y. False for a
// wrong signature and for any failure of the calls.
[[nodiscard]] bool p256_signature_verifies(const uint8_t* key, const std::string& text, const uint8_t* signature);
