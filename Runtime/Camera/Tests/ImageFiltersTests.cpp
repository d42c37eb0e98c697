// The built-in blit materials: made once from their shader and kept, then destroyed by clearing.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

TEST(ImageFiltersTest, ABlitMaterialIsMadeOnceAndClearingDestroysIt)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ImageFilters::ClearBlitMaterials();
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    Material* first = ImageFilters::GetBlitMaterial(kBlitMaterialCopy);
    ASSERT_NE(first, nullptr);
    const int32_t id = first->GetInstanceID();
    EXPECT_EQ(ImageFilters::GetBlitMaterial(kBlitMaterialCopy), first) << "kept, not made again";
    ImageFilters::ClearBlitMaterials();
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)), nullptr);
    Object::DestroyObject(blit);
}
