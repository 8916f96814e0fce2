/*
 * Makes random hex keys and compares secrets through OpenSSL. A failing OpenSSL call becomes an
 * exception, so no caller goes on with a half-made key or digest.
 */
#include "Secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace zolkavra::server {

namespace {

// SHA-256 fills 32 bytes of the larger array; size reports that count, and the rest stays zero.
std::array<unsigned char, EVP_MAX_MD_SIZE> digest(std::string_view text, unsigned int& size) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    if (EVP_Digest(text.data(), text.size(), out.data(), &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return out;
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("no secure random bytes");
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (const unsigned char byte : raw) {
        // High half first: the byte 0xa7 becomes "a7", so 16 bytes give 32 characters.
        out += digits[byte >> 4];
        out += digits[byte & 0x0f];
    }
    return out;
}

bool sameSecret(std::string_view given, std::string_view expected) {
    unsigned int givenSize = 0;
    unsigned int expectedSize = 0;
    const auto a = digest(given, givenSize);
    const auto b = digest(expected, expectedSize);
    // Hashing brings both texts to the same length, which CRYPTO_memcmp needs; it reads all of it
    // instead of stopping at the first difference.
    return givenSize == expectedSize && CRYPTO_memcmp(a.data(), b.data(), givenSize) == 0;
}

}  // namespace zolkavra::server
