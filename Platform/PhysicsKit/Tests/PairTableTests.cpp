// The scene's pair table against a std::map doing the same inserts, updates and erases: keys that
// share home slots and runs that wrap around the end, so erasing has to move later entries back.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "Platform/PhysicsKit/PxBulletPairTable.h"

using namespace physx;

TEST(BtPairTableTest, AgreesWithAMapThroughInsertsUpdatesAndErases)
{
    for (const unsigned seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        BtPairTable<int> table;
        std::map<BtPairKey, int> reference;
        // Few distinct ids, so the table fills, grows and empties again many times over.
        std::uniform_int_distribution<PxU64> id(1, 40);
        for (int step = 0; step < 20000; ++step)
        {
            PxU64 a = id(random), b = id(random);
            if (b < a)
                std::swap(a, b);
            const BtPairKey key(a, b);
            if (random() % 3 == 0)
            {
                table.Erase(key);
                reference.erase(key);
            }
            else
            {
                table.Set(key, step);
                reference[key] = step;
            }
            ASSERT_EQ(reference.size(), table.Size());
            if (step % 97 == 0)
                for (PxU64 x = 1; x <= 40; ++x)
                    for (PxU64 y = x; y <= 40; ++y)
                    {
                        const auto expected = reference.find(BtPairKey(x, y));
                        const int* found = table.Find(BtPairKey(x, y));
                        ASSERT_EQ(expected != reference.end(), found != nullptr) << x << "," << y;
                        if (found)
                        {
                            ASSERT_EQ(expected->second, *found);
                        }
                    }
        }
    }
}
