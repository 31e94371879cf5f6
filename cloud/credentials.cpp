/*
 * Turns passwords into Argon2id strings and checks them, and makes random tokens, token digests
 * and shop ids with libsodium. The two password functions share one process-wide count of hashing
 * slots: a caller that finds none free blocks until another thread gives one back. The token and
 * id functions take no slot.
 */
#include "credentials.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brewnest::cloud {

namespace {

std::string to_hex(const unsigned char *bytes, std::size_t size)
{
    // Two digits per byte and a closing NUL: 32 bytes need a buffer of 65, of which the string
    // keeps 64.
    std::vector<char> text(size * 2 + 1);
    sodium_bin2hex(text.data(), text.size(), bytes, size);
    return std::string(text.data(), size * 2);
}

// Each hash takes 64 MiB and a core for a moment: at most one per core runs at once, so a storm
// of guesses queues up instead of taking the machine's memory.
class HashingSlots {
public:
    class Slot {
    public:
        explicit Slot(HashingSlots &slots)
            : slots_(slots)
        {
            std::unique_lock<std::mutex> lock(slots_.mutex_);
            slots_.freed_.wait(lock, [this] { return slots_.free_ > 0; });
            --slots_.free_;
        }
        ~Slot()
        {
            {
                std::lock_guard<std::mutex> guard(slots_.mutex_);
                ++slots_.free_;
            }
            slots_.freed_.notify_one();
        }
        Slot(const Slot &) = delete;
        Slot &operator=(const Slot &) = delete;

    private:
        HashingSlots &slots_;
    };

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    // hardware_concurrency() may return 0 when the count is unknown; without the floor of 1 each
    // hash would then wait forever.
    unsigned free_ = std::max(1u, std::thread::hardware_concurrency());
};

HashingSlots hashing_slots;

} // namespace

void init_credentials()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

std::string hash_password(const std::string &password)
{
    char stored[crypto_pwhash_STRBYTES];
    HashingSlots::Slot slot(hashing_slots);
    // The text written to stored carries the limits and a fresh random salt, so verifying needs
    // nothing else and equal passwords give different strings.
    if (crypto_pwhash_str_alg(stored, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return stored;
}

bool verify_password(const std::string &password, const std::string &stored_hash)
{
    HashingSlots::Slot slot(hashing_slots);
    // A malformed stored hash gives false, just as a wrong password does.
    return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

std::string new_token()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return to_hex(bytes, sizeof bytes);
}

std::string token_digest(const std::string &token)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    // Unsalted, so equal tokens give equal digests and a token can be looked up by its digest.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(token.data()), token.size());
    return to_hex(digest, sizeof digest);
}

std::string new_shop_id()
{
    // 24 letters and 8 digits, leaving out I, O, 0 and 1: eight draws from 32 symbols give 2^40
    // possible ids. Uniqueness is not checked here.
    static constexpr char ALPHABET[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string id;
    for (int i = 0; i < 8; ++i)
        id += ALPHABET[randombytes_uniform(sizeof ALPHABET - 1)];
    return id;
}

} // namespace brewnest::cloud
