// What camera and meshing providers hand the engine, read from bytes: camera frames (fields,
// matrices, texture descriptions with their counts, sizes, formats and property names) applied
// to a camera subsystem frame after frame, and mesh allocation and provider-mesh calls on a mesh
// data allocator. Shared by the fuzz target and its mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Modules/XR/Fuzz/XRFuzzReader.h"
#include "Modules/XR/Subsystems/Camera/XRCameraSubsystem.h"
#include "Modules/XR/Subsystems/Meshing/XRMeshingSubsystem.h"
#include "Runtime/Allocator/MemoryMacros.h"

// The frame the provider answers: set from the bytes before each call.
struct XRFuzzCameraScript
{
    LudexXRCameraFrame frame;
    int32_t result;
};

inline int32_t XRFuzzCameraFrame(LudexSubsystemHandle, void* userData, const LudexXRCameraParams*,
    LudexXRCameraFrame* frame)
{
    const auto& script = *static_cast<const XRFuzzCameraScript*>(userData);
    *frame = script.frame;
    return script.result;
}

inline int32_t XRFuzzCameraRequired(LudexSubsystemHandle, void*)
{
    return 0;
}

// A frame from the bytes: fields and counts as given, texture sizes kept small so that most frames
// make textures; one byte in eight gives sizes as they come.
inline void XRFuzzReadCameraFrame(XRFuzzReader& in, LudexXRCameraFrame& frame)
{
    std::memset(&frame, 0, sizeof(frame));
    in.Bytes(&frame.providedFields, sizeof(frame.providedFields));
    in.Bytes(&frame.averageBrightness, sizeof(frame.averageBrightness));
    frame.textureCount = in.Byte();
    const bool raw = (in.Byte() & 7) == 0;
    for (LudexXRCameraTextureDesc& texture : frame.textures)
    {
        texture.nativeTexture = in.Byte();
        if (raw)
        {
            in.Bytes(&texture.width, sizeof(texture.width));
            in.Bytes(&texture.height, sizeof(texture.height));
            in.Bytes(&texture.format, sizeof(texture.format));
        }
        else
        {
            texture.width = in.Byte() % 65;
            texture.height = in.Byte() % 65;
            texture.format = in.Byte();
        }
        const size_t nameLength = in.Byte();
        for (size_t i = 0; i < nameLength && i < sizeof(texture.propertyName); ++i)
            texture.propertyName[i] = char(in.Byte());
    }
}

inline void XRFuzzCameraFrames(XRFuzzReader& in)
{
    XRCameraSubsystemDescriptor descriptor;
    XRSubsystem* instance = descriptor.CreateSubsystem();
    auto* camera = static_cast<XRCameraSubsystem*>(instance);
    XRFuzzCameraScript script = {};
    const LudexXRCameraProvider provider = {&script, &XRFuzzCameraFrame, nullptr, &XRFuzzCameraRequired};
    XRCameraSubsystem::RegisterProvider(camera, &provider);
    const int frames = 1 + in.Byte() % 6;
    for (int i = 0; i < frames && !in.AtEnd(); ++i)
    {
        XRFuzzReadCameraFrame(in, script.frame);
        script.result = in.Byte() % 4 == 0 ? 1 : 0;
        camera->UpdateFrame();
        const uint64_t used = script.frame.textureCount < 8 ? script.frame.textureCount : 8;
        if (script.result == 0)
            XRFuzzCheck(camera->GetTextures().size() == used);
        for (const XRCameraSubsystem::TextureEntry& entry : camera->GetTextures())
            XRFuzzCheck(std::memchr(entry.desc.propertyName, 0, sizeof(entry.desc.propertyName)) != nullptr);
    }
    camera->Shutdown();
    LUDEX_DELETE(instance, kMemVR);
}

// Mesh calls until the bytes end: allocations and provider meshes; every engine-owned block handed
// out must lie within the buffer.
inline void XRFuzzMeshCalls(XRFuzzReader& in)
{
    XRMeshDataAllocator allocator(in.Byte() & 15);
    static float s_ProviderData[64];
    for (int call = 0; call < 32 && !in.AtEnd(); ++call)
    {
        const uint8_t op = in.Byte();
        if (op & 1)
        {
            LudexXRMeshDescriptor mesh = {};
            mesh.positions = s_ProviderData;
            mesh.normals = (op & 2) ? s_ProviderData : nullptr;
            mesh.tangents = (op & 4) ? s_ProviderData : nullptr;
            mesh.uvs = (op & 8) ? s_ProviderData : nullptr;
            mesh.colors = (op & 16) ? reinterpret_cast<uint32_t*>(s_ProviderData) : nullptr;
            mesh.vertexCount = in.Byte();
            XRMeshingSubsystem::SetMesh(&allocator, &mesh);
            XRFuzzCheck(!allocator.EngineOwnsBuffers());
            continue;
        }
        // Counts of up to 2^20, or ones whose size cannot be held (which must give nothing).
        size_t vertices = 0, indices = 0;
        in.Bytes(&vertices, 3);
        in.Bytes(&indices, 3);
        vertices &= 0xFFFFF;
        indices &= 0xFFFFF;
        const bool huge = (op & 6) == 6;
        if (huge)
            vertices |= size_t(1) << 62;
        const int32_t format = int32_t(in.Byte() % 4);
        const uint32_t attributes = in.Byte() & 15;
        LudexXRMeshDescriptor* mesh = XRMeshingSubsystem::AllocateMesh(&allocator, vertices, indices, format,
            attributes, 0);
        XRFuzzCheck(!huge || mesh == nullptr);
        if (mesh == nullptr)
            continue;
        const auto* begin = static_cast<const uint8_t*>(allocator.GetBuffer());
        const uint8_t* end = begin + allocator.GetCapacity();
        const size_t sizes[6] = {12, 12, 16, 8, 4, format == 0 ? 2u : format == 1 ? 4u : 0u};
        const void* blocks[6] = {mesh->positions, mesh->normals, mesh->tangents, mesh->uvs, mesh->colors,
            mesh->indices};
        for (int i = 0; i < 6; ++i)
        {
            if (blocks[i] == nullptr || sizes[i] == 0)
                continue;
            const auto* at = static_cast<const uint8_t*>(blocks[i]);
            const size_t count = i == 5 ? indices : vertices;
            XRFuzzCheck(at >= begin && at + sizes[i] * count <= end);
        }
        if (mesh->vertexCount != 0 && mesh->positions != nullptr)
            std::memset(mesh->positions, 0, 12 * mesh->vertexCount);
    }
}

// The number of bytes read.
inline size_t RunXRProviderDataForFuzzing(const uint8_t* data, size_t size)
{
    XRFuzzReader in(data, size);
    const uint8_t kind = in.Byte();
    if (kind & 1)
        XRFuzzCameraFrames(in);
    else
        XRFuzzMeshCalls(in);
    return size;
}

inline std::vector<uint8_t> XRProviderDataFuzzSeed(bool camera)
{
    std::vector<uint8_t> seed;
    if (camera)
    {
        seed = {1, 3};
        for (int frame = 0; frame < 3; ++frame)
        {
            const uint8_t head[] = {6, 0, 0, 0, 0, 0, 0x3f, 0x3f, uint8_t(2 + frame), 1};
            seed.insert(seed.end(), head, head + sizeof(head));
            for (int texture = 0; texture < 8; ++texture)
            {
                const uint8_t desc[] = {uint8_t(texture + frame), 16, 8, 8, 4, '_', 't', 'e', 'x'};
                seed.insert(seed.end(), desc, desc + sizeof(desc));
            }
            seed.push_back(1);
        }
        return seed;
    }
    seed = {0, 15, 0, 100, 0, 0, 44, 1, 0, 0, 9, 31, 4, 0, 10, 0, 0, 30, 0, 0, 1, 3};
    return seed;
}
