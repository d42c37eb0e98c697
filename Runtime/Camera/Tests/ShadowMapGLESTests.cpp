// The shadowed-cube scene drawn on the calling thread.
#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"

TEST_F(ShadowMapGLESTest, ACubeCastsItsShadowOnAPlane)
{
    RenderShadowedCubeScene(*this);
}

TEST_F(ShadowMapGLESTest, TheCubesShadowCollectedInScreenSpaceMatchesTheMapLookup)
{
    RenderShadowedCubeScene(*this, true);
}
