// The Metal device's state switches, texture bindings, native textures and the plug-in texture
// update: what they change, and that repeating a setting marks nothing dirty.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

namespace
{
    // The tests below also use this id plus 1 and plus 7 as ids that have no texture, so those two
    // must stay unregistered.
    const TextureID kStateTextureID = 6401;

    // The plug-in callback is a plain function without captures, so it reports and receives its
    // data through these statics. Tests clear the event list before each update they check.
    std::vector<int> s_PluginEvents;
    std::vector<uint8_t> s_PluginPixels;
    uint32_t s_PluginWidth = 0;
    // Run at the first event, before the pixels are handed back (a plug-in replacing the texture).
    void (*s_PluginAtFirstEvent)() = nullptr;

    // Records the events; at the first event of the second layout hands back pixels.
    void PluginTextureUpdate(int eventId, void* data)
    {
        s_PluginEvents.push_back(eventId);
        uint8_t* record = static_cast<uint8_t*>(data);
        // Event 9 opens the second layout. For 7, 8 and 10 the record is left as it came, so with
        // the first layout the data pointer stays null.
        if (eventId != 9)
            return;
        if (s_PluginAtFirstEvent)
            s_PluginAtFirstEvent();
        // The record is a plain byte block: the pixel pointer goes to its start and the width to
        // offset 24. Copying with memcpy avoids assuming any alignment.
        void* pixels = s_PluginPixels.data();
        std::memcpy(record, &pixels, sizeof(pixels));
        std::memcpy(record + 24, &s_PluginWidth, 4);
    }
}

TEST(MetalState, SwitchesMarkStateDirtyOnlyWhenTheyChange)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    MetalRenderStates& states = support.Context().GetStates();
    struct Case
    {
        const char* name;
        std::function<void()> set;
        // Whether the switch must mark the depth-stencil state as well; the raster state is
        // expected to be marked in all cases.
        bool depthStencil;
    };
    // The cases run on one device and are not undone, so the switches stay on until
    // InvalidateState below.
    const Case cases[] = {
        {"wireframe", [&] { device.SetWireframe(true); }, false},
        {"backface", [&] { device.SetBackfaceMode(true); }, true},
        {"forced cull", [&] { device.SetForceCullMode(2); }, false},
        {"odd negative scale", [&] { device.SetOddNegativeScale(true); }, true},
        {"inverted projection", [&] { device.SetInvertProjectionMatrix(true); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        states.rasterDirty = states.depthStencilDirty = false;
        c.set();
        EXPECT_TRUE(states.rasterDirty);
        EXPECT_EQ(c.depthStencil, states.depthStencilDirty);
        // Both flags are cleared again, so that a mark seen after the second call can come only
        // from repeating the setting.
        states.rasterDirty = states.depthStencilDirty = false;
        c.set();
        EXPECT_FALSE(states.rasterDirty);
        EXPECT_FALSE(states.depthStencilDirty);
    }
    EXPECT_TRUE(device.GetWireframe());
    EXPECT_EQ(2, device.GetForcedCullMode());

    // The reference value and the skewed view matrix differ from what a reset gives, so that the
    // checks after InvalidateState show a real change: the reference becomes -1 and the view the
    // identity.
    states.stencilRef = 3;
    Matrix4x4f skewed(Matrix4x4f::IdentityTag{});
    skewed.Get(0, 1) = 5.0f;
    device.SetViewMatrix(skewed);
    device.InvalidateState();
    EXPECT_EQ(-1, states.stencilRef);
    // After a reset both states have to be marked, or the next draw would rely on settings the
    // device has just forgotten.
    EXPECT_TRUE(states.rasterDirty && states.depthStencilDirty);
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(-1, device.GetForcedCullMode());
    EXPECT_FALSE(device.IsWorldViewDirty());
    const Matrix4x4f& view = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatView);
    EXPECT_EQ(1.0f, view.Get(0, 0));
    EXPECT_EQ(0.0f, view.Get(0, 1));
    device.SetInvertProjectionMatrix(false);
}

TEST(MetalState, TexturesBindToTheirStageSlotsAndParametersAreForgotten)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    const std::vector<uint8_t> texels(4 * 4 * 4, 1);
    device.UploadTexture2D(kStateTextureID, 2, texels.data(), texels.size(), 4, 4, 8, 1, 0);
    // Each entry gives a texture slot, a sampler slot and, last, the texture id. The three ids
    // cover a known texture, one that was never uploaded, and 0.
    const GfxTextureParam bindings[] = {{3, 1, 0, kStateTextureID}, {5, 2, 0, kStateTextureID + 1}, {6, 3, 0, 0}};
    device.SetTextures(kShaderFragment, 3, bindings);
    const MetalTextureStore& store = device.GetTextures();
    EXPECT_EQ(FindMetalTextureEntry(kStateTextureID)->texture, store.GetBoundTexture(kShaderFragment, 3));
    EXPECT_TRUE(store.GetBoundSampler(kShaderFragment, 1));
    EXPECT_TRUE(store.GetBoundTexture(kShaderFragment, 5)) << "an unknown id binds the default texture";
    EXPECT_FALSE(store.GetBoundTexture(kShaderFragment, 6)) << "id 0 binds nothing";
    // Slots belong to one shader stage: the fragment binding of slot 3 must not show up in the
    // vertex stage.
    EXPECT_FALSE(store.GetBoundTexture(kShaderVertex, 3));

    GpuProgramParameters* parameters = LUDEX_NEW(GpuProgramParameters, kMemShader)();
    // Planted directly in the draw state, as if a draw had set it. Destroying the parameters has
    // to clear this pointer, since it would otherwise refer to freed memory.
    support.Context().GetDraw().parameters[kShaderVertex] = parameters;
    device.DestroyGpuProgramParameters(parameters);
    EXPECT_EQ(nullptr, support.Context().GetDraw().parameters[kShaderVertex]);
    device.DeleteTexture(kStateTextureID);
}

// The placeholder of an empty vertex program counts as a set program until it is destroyed; the
// tessellation kinds need a vertex program with a patch kernel, whatever else is set.
TEST(MetalState, ASetPlaceholderProgramIsActiveUntilDestroyed)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    GpuProgram* placeholder = LUDEX_NEW(GpuProgramDummyMetal, kMemShader)();
    // Value-initialised, so the stages that are not filled in below are null.
    GpuProgram* programs[kShaderTypeCount] = {};
    programs[kShaderVertex] = placeholder;
    // The same program is set for both stages on purpose: a program in the hull slot alone does
    // not make that stage active.
    programs[kShaderHull] = placeholder;
    device.SetShadersThreadable(programs, nullptr, nullptr);
    EXPECT_TRUE(device.IsShaderActive(kShaderVertex));
    EXPECT_FALSE(device.IsShaderActive(kShaderFragment));
    EXPECT_FALSE(device.IsShaderActive(kShaderHull)) << "no patch kernel";
    // Ownership ends here. The device also has to forget the program, as the vertex stage would
    // still count as active through a dangling pointer.
    device.DestroyGpuProgram(placeholder);
    EXPECT_FALSE(device.IsShaderActive(kShaderVertex));
}

TEST(MetalState, NativeTexturesAndExternalUpdatesSwapTheirEntries)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    mtl::TextureDescriptor descriptor;
    const mtl::Ref<mtl::Texture> native = mtl::Make<mtl::Texture>(descriptor);
    const TextureID oldID = device.CreateTextureID(), newID = device.CreateTextureID();
    const std::vector<uint8_t> texels(4 * 4 * 4, 1);
    device.UploadTexture2D(oldID, 2, texels.data(), texels.size(), 4, 4, 8, 1, 0);
    device.RegisterNativeTexture(newID, native.get(), 2);
    EXPECT_EQ(native, FindMetalTextureEntry(newID)->texture);
    // One reference is held by the local variable and one by the entry.
    EXPECT_EQ(2, native->retainCount());
    // The texture moves from the new id to the old one and the new id loses its entry, so code
    // that knows only the old id sees the new texture.
    device.UpdateExternalTexture(nullptr, oldID, newID);
    EXPECT_EQ(native, FindMetalTextureEntry(oldID)->texture) << "the old id shows the new texture";
    EXPECT_EQ(nullptr, FindMetalTextureEntry(newID));
    device.UnregisterNativeTexture(oldID);
    EXPECT_EQ(nullptr, FindMetalTextureEntry(oldID));
    // Unregistering gives back the reference of the entry but leaves the texture itself to its
    // owner.
    EXPECT_EQ(1, native->retainCount());
    device.FreeTextureID(oldID);
}

TEST(MetalState, PluginTextureUpdatesUploadWhatThePluginHandsBack)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    const std::vector<uint8_t> texels(4 * 4 * 4, 0);
    device.UploadTexture2D(kStateTextureID, 2, texels.data(), texels.size(), 4, 4, 8, 1, 0);

    // First layout: the plug-in leaves the data pointer null; both events, nothing uploaded.
    uint8_t first[48] = {};
    // The first byte is zero, which selects the first layout. The record begins after eight bytes
    // and holds the id at its offset 12, byte 20 of the array.
    std::memcpy(first + 8 + 12, &kStateTextureID, 4);
    s_PluginEvents.clear();
    device.IssuePluginCustomTextureUpdate(&PluginTextureUpdate, first);
    EXPECT_EQ((std::vector<int>{7, 8}), s_PluginEvents);
    uint32_t fields[4] = {};
    // The device fills these fields for the plug-in from the texture under the id: the format
    // first, followed by values that are 4 for this 4 x 4 texture.
    std::memcpy(fields, first + 8 + 16, sizeof(fields));
    EXPECT_EQ(8u, fields[0]);  // RGBA8 UNorm
    EXPECT_EQ(4u, fields[1]);
    EXPECT_EQ(4u, fields[2]);
    EXPECT_EQ(4u, fields[3]);
    EXPECT_EQ(texels, FindMetalTextureEntry(kStateTextureID)->texture->texels());

    // Second layout: pixels handed back are uploaded, never past the texture's width.
    uint8_t second[48] = {};
    second[0] = 1;
    // In the second layout the id sits at offset 8 of the record, directly behind the eight bytes
    // of the pixel pointer.
    std::memcpy(second + 8 + 8, &kStateTextureID, 4);
    // Four rows of 64 pixels at four bytes each, 1024 bytes. The texture is 4 pixels wide, so its
    // 64 bytes take only the start of each row.
    s_PluginPixels.assign(64 * 4 * 4, 0x6B);
    s_PluginWidth = 64;
    s_PluginEvents.clear();
    device.IssuePluginCustomTextureUpdate(&PluginTextureUpdate, second);
    EXPECT_EQ((std::vector<int>{9, 10}), s_PluginEvents);
    EXPECT_EQ(std::vector<uint8_t>(texels.size(), 0x6B), FindMetalTextureEntry(kStateTextureID)->texture->texels());

    // The plug-in replaces the id's texture by a smaller one: the pixels go into the new texture,
    // within its size; with the texture deleted, nothing is uploaded.
    s_PluginAtFirstEvent = [] {
        // A lambda used as a function pointer cannot capture, so the device is fetched through the
        // global accessor.
        GfxDeviceMetal& metal = *GetMetalGfxDevice();
        metal.DeleteTexture(kStateTextureID);
        const std::vector<uint8_t> small(2 * 2 * 4, 0);
        metal.UploadTexture2D(kStateTextureID, 2, small.data(), small.size(), 2, 2, 8, 1, 0);
    };
    s_PluginEvents.clear();
    // The id is looked up again after the event; with the entry from before it, the pixels would
    // go to a texture that has been deleted.
    device.IssuePluginCustomTextureUpdate(&PluginTextureUpdate, second);
    EXPECT_EQ((std::vector<int>{9, 10}), s_PluginEvents);
    EXPECT_EQ(std::vector<uint8_t>(2 * 2 * 4, 0x6B), FindMetalTextureEntry(kStateTextureID)->texture->texels());
    s_PluginAtFirstEvent = [] { GetMetalGfxDevice()->DeleteTexture(kStateTextureID); };
    s_PluginEvents.clear();
    device.IssuePluginCustomTextureUpdate(&PluginTextureUpdate, second);
    EXPECT_EQ((std::vector<int>{9, 10}), s_PluginEvents);
    EXPECT_EQ(nullptr, FindMetalTextureEntry(kStateTextureID));
    // The hook is static and would otherwise delete the texture again in a later update.
    s_PluginAtFirstEvent = nullptr;
    // The usual id has a texture again, so the absence of events below is due to the unknown id
    // alone.
    device.UploadTexture2D(kStateTextureID, 2, texels.data(), texels.size(), 4, 4, 8, 1, 0);

    // No texture under the id: no events.
    uint32_t missing = kStateTextureID + 7;
    std::memcpy(first + 8 + 12, &missing, 4);
    s_PluginEvents.clear();
    device.IssuePluginCustomTextureUpdate(&PluginTextureUpdate, first);
    EXPECT_TRUE(s_PluginEvents.empty());
    device.DeleteTexture(kStateTextureID);
}
