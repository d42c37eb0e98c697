// The OpenGL ES device with the managed runtime and the assemblies the text-mesh package needs, and a
// draw of text quads (four vertices each: position, colour, atlas coordinates) through the dynamic buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Managed/Fontrix/FontrixMeshInfo.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"

// Adds a running managed runtime and a loaded assembly list to the OpenGL ES fixture, and turns
// managed vertex arrays into a quad draw. SetUp builds on the base device and gives up early
// without one, leaving m_Manager null, which TearDown checks. The runtime and its internal calls
// are set up once per process, while the manager is made and destroyed for each test. DrawQuads
// relies on the caller having set the pass and the matrices.
class FontrixGLESTest : public GfxDeviceGLESTest
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        if (m_Device == nullptr)
            return;
        BridgeTests::EnsureRuntimeStarted();
        // Static, so the internal calls are registered once however many tests run in the process.
        static bool registered = false;
        if (!registered)
            RegisterAllInternalCalls();
        registered = true;
        m_Manager = static_cast<MonoManager*>(
            Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* assembly : {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.UIModule.dll",
                 "LudexEngine.TextRenderingModule.dll", "LudexEngine.TextCoreModule.dll", "LudexEngine.UI.dll",
                 "Fontrix.dll"})
        {
            // The type is pushed before the name because an empty name list marks the first
            // assembly, which gets 0; the others get the flag. With the two lines swapped, the
            // first would be flagged as well.
            types.push_back(names.empty() ? 0 : MonoManager::kAssemblySearchedFromFirst);
            names.push_back(core::string(assembly));
        }
        // The list has to be in place before AwakeFromLoad, which works from it.
        m_Manager->SetAssemblyList(names, types);
        m_Manager->AwakeFromLoad(0);
    }
    void TearDown() override
    {
        // Destroyed while the device still exists, before the base class tears it down.
        if (m_Manager != nullptr)
            Object::DestroyObject(m_Manager);
        GfxDeviceGLESTest::TearDown();
    }

    // The quads of the arrays (count vertices) drawn with the pass already set.
    void DrawQuads(ostrel::Array<LudexEngine::Vector3>* positions, ostrel::Array<LudexEngine::Color32>* colors,
        ostrel::Array<LudexEngine::Vector2>* uvs, int64_t count)
    {
        // The managed arrays are gathered into one interleaved native array, so each must hold at
        // least count elements.
        std::vector<TextVertex> vertices(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
        {
            const LudexEngine::Vector3 p = (*positions)[i];
            const LudexEngine::Color32 c = (*colors)[i];
            const LudexEngine::Vector2 uv = (*uvs)[i];
            vertices[size_t(i)] = TextVertex{Vector3f(p.x, p.y, p.z), ColorRGBA32(c.r, c.g, c.b, c.a),
                Vector2f(uv.x, uv.y)};
        }
        // The offsets must match TextVertex, whose bytes are copied as they are: three floats fill
        // bytes 0 to 11, the colour 12 to 15, and the coordinates start at 16.
        VertexChannelsInfo layout = {};
        layout.channels[kVertexPosition] = ChannelInfo{0, 0, kVertexFormatFloat32, 3};
        layout.channels[kVertexColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
        layout.channels[kVertexTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat32, 2};
        DynamicVBO& vbo = m_Device->GetDynamicVBO();
        void* out = nullptr;
        void* indices = nullptr;
        // Asks for no indices, as the vertices come in fours. A failure returns here, before
        // anything is written through the null pointer.
        ASSERT_TRUE(
            DynamicVBO::GetTriangleChunk(vbo, sizeof(TextVertex), uint32_t(count), 0, kPrimitiveQuads, &out, &indices));
        std::memcpy(out, vertices.data(), vertices.size() * sizeof(TextVertex));
        // The chunk is filled before it is released and released before it is drawn.
        vbo.ReleaseChunk(uint32_t(count), 0);
        vbo.DrawChunk(m_Device->GetVertexDeclaration(layout));
    }

    MonoManager* m_Manager = nullptr;
};
