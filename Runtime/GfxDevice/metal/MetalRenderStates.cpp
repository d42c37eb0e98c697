/*
 * Interns the engine's blend, depth, stencil and raster descriptions and builds Metal
 * depth-stencil objects from them. The Create methods return the cached state for a description,
 * the Set methods store that pointer in the context's state block and flag what has to be sent
 * again, and GetDepthStencilState finds the Metal object for a combination, calling
 * CreateMetalDepthStencilState on a miss. Equal descriptions share one address, which is why the
 * setters can compare pointers instead of contents.
 */
#include "Runtime/GfxDevice/metal/MetalRenderStates.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
    // Engine compare functions 0 (disabled) to 8 (always).
    const uint64_t kStencilCompare[9] = {7, 0, 1, 2, 3, 4, 5, 6, 7};
    // Less and greater trade places against the stencil table, while never, equal, not-equal and
    // always stay. Engine function 2 gives 1 (less) for stencil but 4 (greater) for depth, and
    // function 4 gives 3 (less-equal) for stencil but 6 (greater-equal) for depth.
    const uint64_t kDepthCompare[9] = {7, 0, 4, 2, 6, 1, 5, 3, 7};
}

uint64_t MetalStencilCompareFunction(uint8_t function)
{
    // A value past the table becomes "always", which passes every fragment, instead of reading out
    // of bounds.
    return function < 9 ? kStencilCompare[function] : mtl::kCompareFunctionAlways;
}

uint64_t MetalDepthCompareFunction(uint8_t function)
{
    return function < 9 ? kDepthCompare[function] : mtl::kCompareFunctionAlways;
}

uint64_t MetalStencilOperation(uint8_t operation)
{
    // Values 0 to 7 pass through unchanged because both sides number the operations alike;
    // anything larger becomes 0, which is keep.
    return operation < 8 ? operation : 0;
}

mtl::Ref<mtl::DepthStencilState> CreateMetalDepthStencilState(mtl::Device& device, const MetalDepthStencilKey& key)
{
    mtl::Ref<mtl::DepthStencilDescriptor> descriptor = NewMetalObject<mtl::DepthStencilDescriptor>(
        "MTLDepthStencilDescriptor");
    // With no stencil state, or no stencil in the pass, neither face is set and Metal's default
    // applies, which lets fragments through. A face whose own function is disabled is left out
    // below in the same way.
    if (key.stencil != nullptr && key.hasStencil)
    {
        const GfxStencilState& stencil = key.stencil->sourceState;
        // The arguments run function, pass, fail, depth-fail, which is not the order of the
        // setters below. Both faces share one read mask and one write mask.
        auto face = [&stencil](uint8_t function, uint8_t pass, uint8_t fail, uint8_t depthFail) {
            mtl::Ref<mtl::StencilDescriptor> face = NewMetalObject<mtl::StencilDescriptor>("MTLStencilDescriptor");
            face->setStencilCompareFunction(MetalStencilCompareFunction(function));
            face->setStencilFailureOperation(MetalStencilOperation(fail));
            face->setDepthFailureOperation(MetalStencilOperation(depthFail));
            face->setDepthStencilPassOperation(MetalStencilOperation(pass));
            face->setReadMask(stencil.readMask);
            face->setWriteMask(stencil.writeMask);
            return face;
        };
        if (stencil.stencilFuncFront != kFuncDisabled)
            descriptor->setFrontFaceStencil(face(stencil.stencilFuncFront, stencil.stencilPassOpFront,
                stencil.stencilFailOpFront, stencil.stencilZFailOpFront));
        if (stencil.stencilFuncBack != kFuncDisabled)
            descriptor->setBackFaceStencil(face(stencil.stencilFuncBack, stencil.stencilPassOpBack,
                stencil.stencilFailOpBack, stencil.stencilZFailOpBack));
    }
    // The fallback for a missing depth state is less-or-equal in engine terms, so it still goes
    // through the mirrored table.
    const GfxDepthState depth = key.depth != nullptr ? key.depth->sourceState : GfxDepthState{1, kFuncLEqual, {}};
    descriptor->setDepthCompareFunction(MetalDepthCompareFunction(depth.depthFunc));
    // A state that asks for depth writes gets them only when the pass has a depth attachment.
    descriptor->setDepthWriteEnabled(key.hasDepth && depth.depthWrite != 0);
    descriptor->setLabel("DepthState");
    return device.newDepthStencilStateWithDescriptor(descriptor);
}

// -- Device operations

DeviceBlendState* GfxDeviceMetalBase::CreateBlendState(const GfxBlendState& state)
{
    return const_cast<DeviceBlendState*>(m_RenderStateCaches.blend.GetOrCreate(state));
}

DeviceDepthState* GfxDeviceMetalBase::CreateDepthState(const GfxDepthState& state)
{
    return const_cast<DeviceDepthState*>(m_RenderStateCaches.depth.GetOrCreate(state));
}

DeviceStencilState* GfxDeviceMetalBase::CreateStencilState(const GfxStencilState& state)
{
    return const_cast<DeviceStencilState*>(m_RenderStateCaches.stencil.GetOrCreate(state));
}

DeviceRasterState* GfxDeviceMetalBase::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<DeviceRasterState*>(m_RenderStateCaches.raster.GetOrCreate(state));
}

void GfxDeviceMetalBase::SetBlendState(const DeviceBlendState* state)
{
    m_Context.GetStates().blend = state;
}

void GfxDeviceMetalBase::SetRasterState(const DeviceRasterState* state)
{
    MetalRenderStates& states = m_Context.GetStates();
    if (states.raster == state)
        return;
    states.raster = state;
    states.rasterDirty = true;
}

void GfxDeviceMetalBase::SetDepthState(const DeviceDepthState* state)
{
    MetalRenderStates& states = m_Context.GetStates();
    if (states.depth == state)
        return;
    states.depth = state;
    states.depthStencilDirty = true;
}

void GfxDeviceMetalBase::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    MetalRenderStates& states = m_Context.GetStates();
    // A new reference value alone is enough to go on: the one dirty flag covers both the state
    // object and the reference.
    if (states.stencil == state && states.stencilRef == stencilRef)
        return;
    states.stencil = state;
    states.stencilRef = stencilRef;
    states.depthStencilDirty = true;
}

void GfxDeviceMetalBase::SetStencilRef(int stencilRef)
{
    MetalRenderStates& states = m_Context.GetStates();
    if (states.stencilRef == stencilRef)
        return;
    states.stencilRef = stencilRef;
    states.depthStencilDirty = true;
}

void GfxDeviceMetalBase::SetSRGBWrite(bool enabled)
{
    m_Context.GetStates().srgbWrite = enabled;
}

bool GfxDeviceMetalBase::GetSRGBWrite()
{
    return m_Context.GetStates().srgbWrite;
}

void GfxDeviceMetalBase::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface.object == nullptr)
        return;
    surface.object->loadAction = kRenderBufferDontCare;
    DiscardBoundSurface(surface.object);
}

mtl::Ref<mtl::DepthStencilState> GfxDeviceMetalBase::GetDepthStencilState(const MetalDepthStencilKey& key)
{
    mtl::Device& device = *static_cast<mtl::Device*>(GetNativeDevicePointer());
    // The lambda runs when the cache has no entry for the key. Keys are hashed byte by byte, so
    // the padding must stay zeroed, as its initialiser leaves it, or equal combinations would miss
    // each other.
    return m_DepthStencilCache.GetOrCreate(key, [&device](const MetalDepthStencilKey& k) {
        return CreateMetalDepthStencilState(device, k);
    });
}
