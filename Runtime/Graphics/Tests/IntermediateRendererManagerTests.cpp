// Per-camera intermediate renderer lists: created on first request, emptied after the camera's
// render, destroyed with their renderers when the camera goes.
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"

namespace
{
    // Runs one manager through creating, trimming and removing the lists of cameras 7, 8 and 9. A
    // counter raised in the helper renderer's constructor and lowered in its destructor shows that
    // dropping a list entry also destroys the renderer.
    int s_LiveIntermediateRenderers = 0;

    class CountedIntermediateRenderer : public IntermediateRenderer
    {
    public:
        CountedIntermediateRenderer() : IntermediateRenderer(5, 0, AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)))
        {
            ++s_LiveIntermediateRenderers;
        }
        ~CountedIntermediateRenderer() override { --s_LiveIntermediateRenderers; }
    };

    IntermediateRenderer* NewCounted()
    {
        // The caller hands the result straight to a list's Add and never frees it; the list's
        // clearing does.
        return LUDEX_NEW(CountedIntermediateRenderer, kMemRenderer)();
    }
}

TEST(IntermediateRendererManager, ListsLiveUntilTheCameraRendersOrGoes)
{
    IntermediateRendererManager manager;
    s_LiveIntermediateRenderers = 0;
    EXPECT_FALSE(manager.HasCamera(7));
    manager.ClearIntermediateRenderers(7, 0);  // nothing to clear
    EXPECT_FALSE(manager.HasCamera(7));
    // This lookup itself creates the list, so both HasCamera checks expecting false must come
    // before it.
    EXPECT_EQ(0u, manager.GetIntermediateRenderers(7).GetCount());
    EXPECT_TRUE(manager.HasCamera(7));

    manager.GetIntermediateRenderers(7).Add(NewCounted());
    manager.GetIntermediateRenderers(7).Add(NewCounted());
    manager.GetIntermediateRenderers(9).Add(NewCounted());
    EXPECT_EQ(Vector3f(1, 2, 3), manager.GetIntermediateRenderers(7).GetBounds(1).GetCenter());
    EXPECT_EQ(kRendererIntermediate, manager.GetIntermediateRenderers(7).GetRenderer(0)->GetRendererType());
    EXPECT_EQ(0u, manager.GetIntermediateRenderers(8).GetCount());  // another camera sees none

    // The second argument is how many leading entries survive: camera 7 goes from two to one, and
    // the live count from three to two.
    manager.ClearIntermediateRenderers(7, 1);
    EXPECT_EQ(1u, manager.GetIntermediateRenderers(7).GetCount());
    EXPECT_EQ(2, s_LiveIntermediateRenderers);

    manager.RemoveCamera(9);
    EXPECT_FALSE(manager.HasCamera(9));
    EXPECT_EQ(1, s_LiveIntermediateRenderers);
    // Only camera 7's remaining renderer is still alive here, so the count drops from one to zero.
    manager.ClearAllIntermediateRenderers();
    EXPECT_EQ(0, s_LiveIntermediateRenderers);

    // The scene's own list, for every camera.
    IntermediateRenderers& shared = GetRendererScene().GetIntermediateRenderers();
    // The count is zero before this Add, so zero after Clear(0) means this renderer was destroyed.
    shared.Add(NewCounted());
    shared.Clear(0);
    EXPECT_EQ(0, s_LiveIntermediateRenderers);
}
