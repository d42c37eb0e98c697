// A camera's image filters on the OpenGL ES device: the camera renders into its stack's
// intermediate, the opaque filter works on it after the opaque geometry, the normal filters pass
// the picture on through a temporary and the last one writes the back buffer; nothing stays taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // Half of it is 8, so the sample points 2 and 13 used below lie well inside the two halves,
    // away from the border.
    constexpr int kFilterScreen = 16;

    // Keeps names instead of texture pointers. The temporaries go back to their manager during the
    // frame, and the strings stay valid for the checks after it.
    struct FilterCall
    {
        std::string filter;
        std::string source;
        std::string destination;
    };
    // Filters are free functions without data of their own, so the calls are gathered here. Tests
    // share the list and must clear it before the frame they examine.
    std::vector<FilterCall> s_FilterCalls;

    std::string TargetName(const RenderTexture* texture)
    {
        // A null texture stands for the back buffer, both in this record and where PaintHalf makes
        // its target active.
        return texture != nullptr ? texture->GetName() : "back buffer";
    }

    void RecordFilterCall(const char* filter, RenderTexture* source, RenderTexture* destination)
    {
        s_FilterCalls.push_back({filter, TargetName(source), TargetName(destination)});
    }

    // Paints the left (opaque) or bottom (tint) half of what it is given.
    void PaintHalf(RenderTexture* target, bool left, const ColorRGBAf& color)
    {
        RenderTexture::SetActive(target);
        const int half = kFilterScreen / 2;
        GfxDevice& device = GetGfxDevice();
        // The scissor confines the clear to one half: x from 0 to 7 at full height, or y from 0 to
        // 7 at full width. The rectangles assume a target of kFilterScreen pixels a side.
        device.SetScissorRect(left ? RectInt(0, 0, half, kFilterScreen) : RectInt(0, 0, kFilterScreen, half));
        device.Clear(kGfxClearColor, color, 1.0f, 0);
        // Without this the next draw would still be cut to the painted half.
        device.DisableScissor();
    }

    void OpaqueFilter(Object*, RenderTexture* source, RenderTexture* destination)
    {
        RecordFilterCall("opaque", source, destination);
        // The picture is copied first and painted on afterwards. In the other order the full-size
        // copy would cover the green half.
        ImageFilters::Blit(GetGlobalPassContext(), source, destination, 0, 0, Vector2f(1, 1), Vector2f(0, 0),
            kBlitFlagSetRenderTarget);
        PaintHalf(destination, true, ColorRGBAf(0, 1, 0, 1));
    }

    // Leaves the picture as it is, so its place in the chain can be read from the recorded calls
    // alone and not from the pixels.
    void CopyFilter(Object*, RenderTexture* source, RenderTexture* destination)
    {
        RecordFilterCall("copy", source, destination);
        ImageFilters::Blit(GetGlobalPassContext(), source, destination, 0, 0, Vector2f(1, 1), Vector2f(0, 0),
            kBlitFlagSetRenderTarget);
    }

    void TintFilter(Object*, RenderTexture* source, RenderTexture* destination)
    {
        RecordFilterCall("tint", source, destination);
        ImageFilters::Blit(GetGlobalPassContext(), source, destination, 0, 0, Vector2f(1, 1), Vector2f(0, 0),
            kBlitFlagSetRenderTarget);
        PaintHalf(destination, false, ColorRGBAf(0, 0, 1, 1));
    }

    // The owner and the function together identify a filter when it is removed, and the owner also
    // decides where a normal filter runs in the chain.
    ImageFilter Filter(Object* owner, ImageFilterFunction render, int kind)
    {
        ImageFilter record;
        record.filter = owner;
        record.render = render;
        record.kind = kind;
        return record;
    }
}

TEST_F(GfxDeviceGLESTest, ImageFiltersRunAfterTheCameraThroughTemporariesIntoTheBackBuffer)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kFilterScreen, kFilterScreen);
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kFilterScreen, kFilterScreen));
    // The order of the names gives the component indices used below: the transform is 0 and the
    // camera is 1.
    GameObject& go = CreateGameObject("Filtered", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    ImageFilters& filters = camera.GetImageFilters();
    // Registered in reverse: tint, copy, opaque. The expected calls are opaque, copy, tint, so the
    // order must come from the kind and from the owner's place on the game object.
    filters.AddImageFilter(Filter(go.GetComponentAtIndex(1), &TintFilter, kImageFilterNormal));
    filters.AddImageFilter(Filter(go.GetComponentAtIndex(0), &CopyFilter, kImageFilterNormal));
    filters.AddImageFilter(Filter(go.GetComponentAtIndex(0), &OpaqueFilter, kImageFilterOpaque));

    s_FilterCalls.clear();
    LogCapture log;
    GetRenderManager().RenderCameras(0);
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    // Stops the test here if the number differs, since the checks below index three entries.
    ASSERT_EQ(3u, s_FilterCalls.size());
    // The opaque filter works on the camera's intermediate through a temporary that is copied
    // back; the transform's filter runs before the camera's, into a temporary; the last filter
    // writes the back buffer.
    EXPECT_EQ("opaque", s_FilterCalls[0].filter);
    EXPECT_EQ("Camera Target", s_FilterCalls[0].source);
    EXPECT_EQ("ImageEffects Temp", s_FilterCalls[0].destination);
    EXPECT_EQ("copy", s_FilterCalls[1].filter);
    EXPECT_EQ("Camera Target", s_FilterCalls[1].source);
    EXPECT_EQ("ImageEffects Temp", s_FilterCalls[1].destination);
    EXPECT_EQ("tint", s_FilterCalls[2].filter);
    EXPECT_EQ("ImageEffects Temp", s_FilterCalls[2].source);
    EXPECT_EQ("back buffer", s_FilterCalls[2].destination);
    // Every temporary taken during the frame must be back with the manager; one left in use would
    // stay taken from frame to frame.
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    EXPECT_EQ(nullptr, RenderTexture::GetActiveFromDevice(0));

    // Left half green from the opaque filter, bottom half blue from the tint, the rest the clear.
    const std::vector<uint8_t> pixels = ReadPixels(kFilterScreen, kFilterScreen);
    // Four bytes a pixel, with row 0 at the bottom: (13, 2) starts at (2 * 16 + 13) * 4 = 180.
    // Alpha is left out of the comparison.
    const auto at = [&pixels](int x, int y) {
        const size_t i = (size_t(y) * kFilterScreen + size_t(x)) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    // This point lies in both painted halves. It is blue and not green because the tint runs after
    // the opaque filter.
    EXPECT_EQ((std::vector<int>{0, 0, 255}), at(2, 2));
    EXPECT_EQ((std::vector<int>{0, 0, 255}), at(13, 2));
    EXPECT_EQ((std::vector<int>{0, 255, 0}), at(2, 13));
    EXPECT_EQ((std::vector<int>{255, 0, 0}), at(13, 13));

    // Without filters the camera draws straight into the back buffer.
    for (Object* owner : std::initializer_list<Object*>{go.GetComponentAtIndex(0), go.GetComponentAtIndex(1)})
        for (ImageFilterFunction render : {&TintFilter, &CopyFilter, &OpaqueFilter})
            filters.RemoveImageFilter(owner, render);
    // The loops above tried six pairs of owner and function although three were registered, so
    // removing a pair that is not in the list has to do nothing.
    s_FilterCalls.clear();
    GetRenderManager().RenderCameras(0);
    m_Device->EndFrame();
    EXPECT_TRUE(s_FilterCalls.empty());
    const std::vector<uint8_t> plain = ReadPixels(kFilterScreen, kFilterScreen);
    // The bottom left pixel was blue in the filtered frame. Red here shows the plain clear, with
    // no filter at work.
    EXPECT_EQ(255, plain[0]);
    EXPECT_EQ(0, plain[1]);

    DestroyObjectHighLevel(&go);
    GetRenderBufferManager().CleanupAll();
    // The blit materials go before the shader they were made for, which is destroyed last.
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

namespace
{
    // A filter function receives just its owner and the two textures, so the list to edit and the
    // object to destroy reach it through these. The test sets them before rendering and clears
    // them afterwards.
    ImageFilters* s_EditedFilters = nullptr;
    Object* s_DoomedOwner = nullptr;

    // Records the call and draws nothing. If it ran after all, its name would show up and its
    // destination would lack the picture.
    void DoomedFilter(Object*, RenderTexture* source, RenderTexture* destination)
    {
        RecordFilterCall("doomed", source, destination);
    }

    // Leaves the list while it runs and destroys the owner of the filter after it.
    void LeavingFilter(Object* self, RenderTexture* source, RenderTexture* destination)
    {
        RecordFilterCall("leaving", source, destination);
        // Both entries leave the list before the owner is destroyed, so the list does not keep an
        // entry for a dead object.
        s_EditedFilters->RemoveImageFilter(self, &LeavingFilter);
        s_EditedFilters->RemoveImageFilter(s_DoomedOwner, &DoomedFilter);
        Object::DestroyObject(s_DoomedOwner);
        // The filter is off the list by now but still holds its place in this frame, so it must
        // pass the picture on or the filters after it would have nothing to work with.
        ImageFilters::Blit(GetGlobalPassContext(), source, destination, 0, 0, Vector2f(1, 1), Vector2f(0, 0),
            kBlitFlagSetRenderTarget);
    }
}

TEST_F(GfxDeviceGLESTest, AFilterThatEditsOrDestroysFiltersWhileItRunsLeavesTheRestOfTheChainAsItWas)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kFilterScreen, kFilterScreen);
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kFilterScreen, kFilterScreen));
    GameObject& go = CreateGameObject("Edited", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    ImageFilters& filters = camera.GetImageFilters();
    // Materials serve merely as objects that are not components of the camera's game object;
    // nothing is drawn with them.
    Object* leaving = ObjectModelTests::NewTestObject<Material>();
    s_DoomedOwner = ObjectModelTests::NewTestObject<Material>();
    s_EditedFilters = &filters;
    // Owners outside the game object run first, in registration order.
    filters.AddImageFilter(Filter(leaving, &LeavingFilter, kImageFilterNormal));
    // Placed directly after the filter that destroys its owner, so the chain meets the dead owner
    // at its very next step.
    filters.AddImageFilter(Filter(s_DoomedOwner, &DoomedFilter, kImageFilterNormal));
    filters.AddImageFilter(Filter(go.GetComponentAtIndex(0), &CopyFilter, kImageFilterNormal));
    filters.AddImageFilter(Filter(go.GetComponentAtIndex(1), &TintFilter, kImageFilterNormal));

    s_FilterCalls.clear();
    LogCapture log;
    GetRenderManager().RenderCameras(0);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    // Every filter of the frame runs once, but the destroyed one, whose picture is passed on.
    std::vector<std::string> names;
    for (const FilterCall& call : s_FilterCalls)
        names.push_back(call.filter);
    // Four filters were registered. The list was changed during the first call, yet copy and tint
    // still run, once each.
    EXPECT_EQ((std::vector<std::string>{"leaving", "copy", "tint"}), names);
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    const std::vector<uint8_t> pixels = ReadPixels(kFilterScreen, kFilterScreen);
    // The first pixel is at the bottom left, inside the tint's half: no red, full blue.
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[2]);
    // The first pixel of the top row: 15 * 16 * 4 = 960. Its red is the camera's clear, which
    // reached the back buffer although one filter in the middle was skipped.
    const size_t top = (size_t(kFilterScreen - 1) * kFilterScreen) * 4;
    EXPECT_EQ(255, pixels[top]);
    // Four less the two removed during the frame. The removal lasts beyond the frame that was
    // running.
    EXPECT_EQ(2u, filters.GetNormalFilters().size());

    for (Object* owner : std::initializer_list<Object*>{go.GetComponentAtIndex(0), go.GetComponentAtIndex(1)})
        for (ImageFilterFunction render : {&TintFilter, &CopyFilter})
            filters.RemoveImageFilter(owner, render);
    s_EditedFilters = nullptr;
    // This object is not destroyed here because LeavingFilter already did so during the frame.
    // Clearing the pointer keeps a stale address out of later tests.
    s_DoomedOwner = nullptr;
    Object::DestroyObject(leaving);
    DestroyObjectHighLevel(&go);
    GetRenderBufferManager().CleanupAll();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}

namespace
{
    RectInt s_ViewportBeforeOpaqueFilters;
    RectInt s_ViewportAfterOpaqueFilters;
    // Called for the camera's events; those other than the two around the opaque filters are
    // ignored. The viewport comes from the device itself, so it is the one that would apply to the
    // next draw.
    void RecordViewport(Camera&, int event, ShaderPassContext&)
    {
        if (event == kCameraEventBeforeImageEffectsOpaque)
            s_ViewportBeforeOpaqueFilters = GetGfxDevice().GetViewport();
        if (event == kCameraEventAfterImageEffectsOpaque)
            s_ViewportAfterOpaqueFilters = GetGfxDevice().GetViewport();
    }
}

// The opaque filter's copy back ends on the camera's target texture, active, with the blit's
// full-target viewport: the camera draws on in its own half of the texture.
TEST_F(GfxDeviceGLESTest, AfterTheOpaqueFiltersTheCameraDrawsInItsOwnRectangleAgain)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kFilterScreen, kFilterScreen);
    Shader* blit = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kFilterScreen, kFilterScreen));
    GameObject& go = CreateGameObject("Filtered", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Size and format are set before AwakeFromLoad, so the texture is complete when it wakes.
    target->SetWidth(kFilterScreen);
    target->SetHeight(kFilterScreen);
    target->SetColorFormat(8);
    target->AwakeFromLoad(4);
    camera.SetTargetTexture(target->GetInstanceID());
    // The right half: of 16 pixels, x starts at 8 and the width is 8. A viewport left over from a
    // full-target blit would start at 0 and be 16 wide, so the two cannot be confused.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    camera.GetImageFilters().AddImageFilter(Filter(go.GetComponentAtIndex(0), &CopyFilter, kImageFilterOpaque));
    Camera::SetRenderEventExecutor(&RecordViewport);
    // Zero rectangles expose an event that never came: the width would be 0 instead of 8, or the
    // two rectangles would differ.
    s_ViewportBeforeOpaqueFilters = s_ViewportAfterOpaqueFilters = RectInt(0, 0, 0, 0);
    camera.ScriptRender(0);
    m_Device->EndFrame();
    // The executor is static and shared by all cameras, so it is taken off before any other camera
    // renders.
    Camera::SetRenderEventExecutor(nullptr);
    EXPECT_EQ(kFilterScreen / 2, s_ViewportBeforeOpaqueFilters.x);
    EXPECT_EQ(kFilterScreen / 2, s_ViewportBeforeOpaqueFilters.width);
    // Comparing with the viewport from before the filters checks y and height as well, which the
    // two checks above leave out.
    EXPECT_TRUE(s_ViewportAfterOpaqueFilters == s_ViewportBeforeOpaqueFilters)
        << s_ViewportAfterOpaqueFilters.x << "," << s_ViewportAfterOpaqueFilters.y << " "
        << s_ViewportAfterOpaqueFilters.width << "x" << s_ViewportAfterOpaqueFilters.height;

    camera.GetImageFilters().RemoveImageFilter(go.GetComponentAtIndex(0), &CopyFilter);
    // The camera lets go of the texture before the texture is destroyed further down.
    camera.SetTargetTexture(0);
    DestroyObjectHighLevel(&go);
    Object::DestroyObject(target);
    GetRenderBufferManager().CleanupAll();
    ImageFilters::ClearBlitMaterials();
    Object::DestroyObject(blit);
}
