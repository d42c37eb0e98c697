// The render manager's camera order against a plain list that searches and shifts: random joins (depths with
// ties and a depth that is not a number) and leaves, read back between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Camera/CameraRenderOrder.h"

// Adds and removes random camera IDs in a CameraRenderOrder and in a plain vector, and requires
// both to agree after every step. The first ID and the count are compared each time, the whole
// list only now and then. A draw toggles its ID: a listed one leaves, an absent one joins.
TEST(CameraRenderOrder, KeepsTheOrderOfAPlainSortedList)
{
    struct Listed
    {
        int32_t id;
        float depth;
    };
    // Tells whether a listed depth belongs behind the joining one. Equal depths give false, so a
    // newcomer lands behind its ties, and NaN goes last: joining 1 to 0, 1, NaN gives 0, 1, 1,
    // NaN.
    auto after = [](float listed, float joining) {
        if (std::isnan(joining))
            return false;
        return std::isnan(listed) || listed > joining;
    };
    std::mt19937 random(7);
    const float depths[] = {0.0f, 1.0f, -1.0f, 2.5f, NAN};
    CameraRenderOrder order;
    std::vector<Listed> expected;
    for (int step = 0; step < 4000; ++step)
    {
        // IDs run from 1 to 300, which leaves 0 free as the answer of GetFirst for an empty order.
        const int32_t id = int32_t(random() % 300) + 1;
        auto found = std::find_if(expected.begin(), expected.end(), [id](const Listed& l) { return l.id == id; });
        if (found != expected.end())
        {
            ASSERT_TRUE(order.Remove(id));
            expected.erase(found);
        }
        else
        {
            EXPECT_FALSE(order.Remove(id));
            const float depth = depths[random() % 5];
            order.Add(id, depth);
            auto at = std::find_if(expected.begin(), expected.end(), [&](const Listed& l) {
                return after(l.depth, depth);
            });
            expected.insert(at, Listed{id, depth});
        }
        ASSERT_EQ(expected.size(), order.GetCount());
        ASSERT_EQ(expected.empty() ? 0 : expected[0].id, order.GetFirst()) << step;
        // GetIDs is read at steps 0, 7, 14 and so on, so several changes pile up between two
        // reads.
        if (step % 7 != 0)
            continue;
        std::vector<int32_t> ids;
        for (const Listed& l : expected)
            ids.push_back(l.id);
        const dynamic_array<int32_t>& read = order.GetIDs();
        ASSERT_EQ(ids, std::vector<int32_t>(read.begin(), read.end())) << step;
    }
    order.Clear();
    EXPECT_EQ(0u, order.GetCount());
    EXPECT_EQ(0, order.GetFirst());
    EXPECT_TRUE(order.GetIDs().empty());
}
