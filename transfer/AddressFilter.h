#pragma once
#include <QtGlobal>
#include <cstddef>
#include <vector>

// Tells the keys of addresses a group surely does not hold from those it may hold, in memory of a fixed
// size however many go in (a Bloom filter whose bits for one key all lie in one 64-byte block, so that a
// test reads one cache line). "Not held" is certain; "may be held" is asked of the database's index.
// With the 5 million addresses of a very large group, some 3 in 1,000 new addresses are asked needlessly;
// beyond that, more, but never a wrong answer.
class AddressFilter {
public:
    static constexpr qsizetype Bytes = qsizetype(8) << 20;

    AddressFilter() : m_words(size_t(Bytes) / sizeof(quint64)) {}

    void Insert(size_t key) {
        const Probe p = probe(key);
        for (int k = 0; k < kBitsPerKey; ++k)
            m_words[p.block + (p.bits[k] >> 6)] |= quint64(1) << (p.bits[k] & 63);
    }
    bool MayContain(size_t key) const {
        const Probe p = probe(key);
        for (int k = 0; k < kBitsPerKey; ++k)
            if ((m_words[p.block + (p.bits[k] >> 6)] & (quint64(1) << (p.bits[k] & 63))) == 0)
                return false;
        return true;
    }

private:
    static constexpr int kBitsPerKey = 6;
    static constexpr size_t kWordsPerBlock = 8; // 512 bits

    struct Probe {
        size_t block;               // the block's first word
        unsigned bits[kBitsPerKey]; // bit numbers within the block, 0 to 511
    };
    // The SplitMix64 finalizer: every bit of its result depends on every bit of x.
    static quint64 mix(quint64 x) {
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        return x ^ (x >> 31);
    }
    // The key is mixed twice, so that a weak hash still spreads: one mix chooses the block, the other,
    // nine bits at a time, the bits within it.
    Probe probe(size_t key) const {
        const quint64 h = mix(quint64(key));
        const quint64 g = mix(quint64(key) + 0x9E3779B97F4A7C15ULL);
        Probe p{};
        const quint64 blocks = m_words.size() / kWordsPerBlock;
        p.block = size_t((h >> 32) * blocks >> 32) * kWordsPerBlock;
        for (int k = 0; k < kBitsPerKey; ++k)
            p.bits[k] = unsigned(g >> (9 * k)) & 511;
        return p;
    }

    std::vector<quint64> m_words;
};
