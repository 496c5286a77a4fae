/*
 * Computes SipHash over bytes that may arrive in any number of pieces. SipHasher packs incoming
 * bytes little-endian into a 64-bit word and compresses each full word with c rounds. finish folds
 * in the leftover bytes and the total length, then runs d rounds. siphash hashes one span with
 * rounds and keys chosen by the caller. media_content_hash hashes an 8-byte length prefix followed
 * by the content.
 */
#include <cstring>
#include <vector>

#include "varnel/engine/media_cache.hpp"

namespace varnel::engine {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    // One SipRound, mixing the four state words with add, rotate and xor.
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

// Streams bytes into SipHash without gathering them in one buffer.
class SipHasher {
  public:
    SipHasher(int c, int d, std::uint64_t k0, std::uint64_t k1)
        : c_(c),
          d_(d),
          s_{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL} {}

    // The partial word carries over between calls, so write(a) followed by write(b) hashes the
    // same as writing a and b in one call.
    void write(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) {
            // length_ % 8 is the byte's position in the current word: the first byte fills bits
            // 0–7, the eighth fills bits 56–63.
            tail_ |= std::uint64_t{byte} << (8 * (length_ % 8));
            ++length_;
            if (length_ % 8 == 0) {
                compress(tail_);
                tail_ = 0;
            }
        }
    }

    std::uint64_t finish() {
        // The last block holds the leftover bytes with the low byte of the total length in its top
        // byte. For example, 11 bytes leave 3 in the tail and put 11 in bits 56–63.
        compress(tail_ | (length_ << 56));
        s_.v2 ^= 0xff;
        for (int i = 0; i < d_; ++i)
            s_.round();
        return s_.v0 ^ s_.v1 ^ s_.v2 ^ s_.v3;
    }

  private:
    // Each message word is xored into v3 before the rounds and into v0 after them.
    void compress(std::uint64_t m) {
        s_.v3 ^= m;
        for (int i = 0; i < c_; ++i)
            s_.round();
        s_.v0 ^= m;
    }

    int c_;
    int d_;
    SipState s_;
    std::uint64_t tail_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::span<const std::uint8_t> message) {
    SipHasher hasher(c_rounds, d_rounds, k0, k1);
    hasher.write(message);
    return hasher.finish();
}

std::uint64_t media_content_hash(std::span<const std::uint8_t> bytes) {
    // The byte count is written first as 8 little-endian bytes, so length and content are hashed
    // together.
    std::uint8_t prefix[8];
    const std::uint64_t length = bytes.size();
    for (int i = 0; i < 8; ++i)
        prefix[i] = static_cast<std::uint8_t>(length >> (8 * i));
    SipHasher hasher(1, 3, 0, 0);
    hasher.write(prefix);
    hasher.write(bytes);
    return hasher.finish();
}

}  // namespace varnel::engine
