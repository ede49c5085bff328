#include "transfer/AddressFilter.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

TEST(AddressFilter, NeverMissesAKeyAndRarelyNamesAnother) {
    // A key put in is always found (else a duplicate would be added); of keys never put in, few are
    // "may be" at the size of a very large group. Keys come as a hash gives them, and as plain counts.
    AddressFilter filter;
    QRandomGenerator random(7);
    constexpr int kKeys = 5'000'000, kOthers = 1'000'000;
    std::vector<size_t> keys(kKeys);
    for (int i = 0; i < kKeys; ++i)
        keys[size_t(i)] = i % 2 == 0 ? size_t(random.generate64()) : size_t(i);
    for (const size_t key : keys)
        filter.Insert(key);
    int missed = 0;
    for (const size_t key : keys)
        missed += filter.MayContain(key) ? 0 : 1;
    EXPECT_EQ(0, missed);
    int named = 0;
    for (int i = 0; i < kOthers; ++i)
        named += filter.MayContain(i % 2 == 0 ? size_t(random.generate64()) : size_t(kKeys + i)) ? 1 : 0;
    EXPECT_LT(named, kOthers / 100) << named << " of " << kOthers;
}

} // namespace
