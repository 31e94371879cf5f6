#pragma once
// Passwords kept only as Argon2id hashes (libsodium crypto_pwhash) and bearer tokens kept only
// as SHA-256 hashes.

#include <string>

namespace brewnest::cloud {

// Initialises libsodium; call once before any other function here.
void init_credentials();

std::string hash_password(const std::string &password);
bool verify_password(const std::string &password, const std::string &stored_hash);

// 256 random bits as 64 lower-case hex digits.
std::string new_token();
// What is stored of a token.
std::string token_digest(const std::string &token);

// A random shop id of upper-case letters and digits.
std::string new_shop_id();

} // namespace brewnest::cloud
