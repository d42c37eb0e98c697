// What a canvas brings along when added to a game object, and what it keeps.
#include <gtest/gtest.h>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/UI/Canvas.h"
#include "Runtime/GameObjects/Tests/ComponentRequirementTestSupport.h"
#include "Runtime/Transform/RectTransform.h"

using namespace ComponentRequirementTests;

TEST(UIRequirementsTest, ACanvasBringsARectTransformAndKeepsIt)
{
    Physics2DTests::EnsureEngineStarted();
    ExpectAddingBringsRequiredComponents({
        {TypeOf<UI::Canvas>(), {"RectTransform", "Canvas"}},
    });

    // A plain transform is replaced, and the rect transform cannot then be removed.
    GameObject& go = CreateGameObject("overlay", "Transform", nullptr);
    ASSERT_NE(nullptr, AddComponent(go, TypeOf<UI::Canvas>()));
    EXPECT_EQ((std::vector<std::string>{"RectTransform", "Canvas"}), ComponentNames(go));
    UI::RectTransform* rect = go.QueryComponent<UI::RectTransform>();
    ASSERT_NE(nullptr, rect);
    core::string error;
    EXPECT_FALSE(CanRemoveComponent(*rect, nullptr, &error));
    EXPECT_EQ("Can't remove RectTransform because Canvas depends on it", std::string(error.c_str()));
    DestroyObjectHighLevel(&go);
}
