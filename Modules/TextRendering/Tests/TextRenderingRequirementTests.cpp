// What the text components bring along when added to a game object, and what they keep.
#include <gtest/gtest.h>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Runtime/GameObjects/Tests/ComponentRequirementTestSupport.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

using namespace ComponentRequirementTests;
using TextRenderingPrivate::GUIText;
using TextRenderingPrivate::TextMesh;

// The requirement works in both directions: adding a text mesh brings the renderer, and the
// renderer cannot be removed while the text mesh is there.
TEST(TextRenderingRequirementsTest, TextMeshesBringARendererAndKeepItWithoutAMeshFilter)
{
    Physics2DTests::EnsureEngineStarted();
    // Each entry pairs a type with the full component list expected after adding it.
    ExpectAddingBringsRequiredComponents({
        {TypeOf<GUIText>(), {"Transform", "GUIText"}},
        {TypeOf<TextMesh>(), {"Transform", "MeshRenderer", "TextMesh"}},
    });

    // Starts with no components, so the renderer found below can only have come with the text
    // mesh.
    GameObject& go = CreateGameObject("label", nullptr);
    ASSERT_NE(nullptr, AddComponent(go, TypeOf<TextMesh>()));
    MeshRenderer* renderer = go.QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, renderer);
    core::string error;
    EXPECT_FALSE(CanRemoveComponent(*renderer, nullptr, &error));
    EXPECT_EQ("Can't remove MeshRenderer because TextMesh depends on it", std::string(error.c_str()));
    // A text mesh makes its own mesh: a mesh filter beside it is refused, either way round.
    EXPECT_EQ(nullptr, AddComponent(go, TypeOf<MeshFilter>(), nullptr, &error));
    EXPECT_EQ("Can't add component 'MeshFilter' to label because it conflicts with the existing 'TextMesh' derived "
              "component!",
        std::string(error.c_str()));
    DestroyObjectHighLevel(&go);

    // The same conflict from the other side, with the mesh filter present first.
    GameObject& filtered = CreateGameObject("filtered", "Transform", "MeshFilter", nullptr);
    EXPECT_EQ(nullptr, AddComponent(filtered, TypeOf<TextMesh>(), nullptr, &error));
    // The refused call leaves nothing behind: the MeshRenderer that a text mesh requires was not
    // added either.
    EXPECT_EQ((std::vector<std::string>{"Transform", "MeshFilter"}), ComponentNames(filtered));
    DestroyObjectHighLevel(&filtered);
}
