// The draw order of deferred reflection probes: less important first, then the bigger box first;
// probes that compare equal keep their enabling order however many there are.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"

TEST(DeferredReflectionsOrder, SortsByImportanceThenSizeAndKeepsTies)
{
    ObjectModelTests::EnsureObjectModelStarted();
    std::vector<ReflectionProbe*> made;
    for (int i = 0; i < 24; ++i)
    {
        ReflectionProbe* probe = ObjectModelTests::NewTestObject<ReflectionProbe>();
        probe->SetImportance(1);
        probe->SetBoxSize(Vector3f(2, 2, 2));
        made.push_back(probe);
    }
    // Two that do not tie: a more important one and a bigger one.
    made[3]->SetImportance(2);
    made[17]->SetBoxSize(Vector3f(5, 5, 5));

    std::vector<ReflectionProbe*> sorted = made;
    SortReflectionProbes(sorted.data(), sorted.size());
    std::vector<ReflectionProbe*> expected{made[17]};
    for (int i = 0; i < 24; ++i)
        if (i != 3 && i != 17)
            expected.push_back(made[size_t(i)]);
    expected.push_back(made[3]);
    EXPECT_EQ(expected, sorted);

    for (ReflectionProbe* probe : made)
        Object::DestroyObject(probe);
}
