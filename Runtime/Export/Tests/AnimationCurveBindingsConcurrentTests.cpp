// LudexEngine.AnimationCurve over the engine's curve natives: the curve it owns, compared by keys,
// released once. Its objects have finalisers, so the runtime's finaliser thread runs.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/AnimationCurve.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"

using namespace BindingsTests;

namespace
{
    class AnimationCurveConcurrent : public BindingsTest
    {
    };
}

TEST_F(AnimationCurveConcurrent, ManagedCurvesOwnTheirCurveAndCompareByKeys)
{
    auto* keys = ostrel::Array<LudexEngine::Keyframe>::New(2);
    (*keys)[0]._ctor(0.0f, 1.0f);
    (*keys)[1]._ctor(1.0f, 3.0f);
    auto* curve = ostrel::New<LudexEngine::AnimationCurve>(keys);
    auto* same = ostrel::New<LudexEngine::AnimationCurve>(keys);
    auto* empty = ostrel::New<LudexEngine::AnimationCurve>();
    EXPECT_EQ(2, curve->get_length());
    EXPECT_FLOAT_EQ(3.0f, curve->get_Item(1).m_Value);
    EXPECT_FLOAT_EQ(2.0f, curve->Evaluate(0.5f));
    EXPECT_EQ(0, empty->get_length());
    EXPECT_TRUE(curve->Equals(same));
    EXPECT_TRUE(curve->Equals(static_cast<System::Object*>(same)));
    EXPECT_FALSE(curve->Equals(empty));
    EXPECT_FALSE(curve->Equals(static_cast<System::Object*>(keys)));
    EXPECT_FALSE(curve->Equals(static_cast<LudexEngine::AnimationCurve*>(nullptr)));
    EXPECT_EQ(int32_t(reinterpret_cast<intptr_t>(curve->curvePtr.value)), curve->GetHashCode());
    EXPECT_EQ("IndexOutOfRangeException: GetKey", Describe(Raised([&] { curve->GetKey(2); })));

    // Released once; afterwards every call on it raises for "_ludex_self".
    for (LudexEngine::AnimationCurve* c : {curve, same, empty})
    {
        System::GC::SuppressFinalize(c);
        c->Finalize();
    }
    curve->Finalize();
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: _ludex_self",
        Describe(Raised([&] { curve->get_length(); })));
}
