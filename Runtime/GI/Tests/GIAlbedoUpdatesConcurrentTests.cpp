// The runtime's albedo path with the kit running: queued systems worked off within the budget
// (failed renders dropped, GPU starts kept), buffers applied to the kit's systems, and the fast
// emission colour update.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/FastAlbedoUpdates.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/GI/Tests/GIRuntimeTestScopes.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // A runtime manager with two systems loaded from one scene. The tests drive its albedo and
    // apply queues directly and look at the outcome in the queues, in the radiosity data and in
    // the kit's own systems.
    class GIAlbedoConcurrent : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            for (uint64_t id : {1, 2})
            {
                // A system needs both its row in the scene mapping and its pending radiosity data
                // before the scene load below can create it.
                GITests::AddSystemWithAtlas(Mapping(), Radiosity(id), Guid(id));
                m_Manager->GetDataStore().AddPendingRadiosityData(1,
                    GITests::MakeSystemRecord(Guid(id), Radiosity(id), 4, 4, 4));
            }
            m_Manager->OnSceneLoaded(1, nullptr, Mapping());
            ASSERT_EQ(2u, m_Manager->GetSystemCount());
        }
        void TearDown() override
        {
            delete m_Manager;
            m_Manager = nullptr;
        }
        EnlightenSceneMapping& Mapping() { return m_Lightmaps.settings->GetEnlightenSceneMapping(); }
        static Hash128 Radiosity(uint64_t id) { return Hash128(id, 2); }
        static Hash128 Guid(uint64_t id) { return Hash128(id, 1); }
        // The id must be one of the two loaded here: the result of the search is not checked, and
        // an unknown hash leaves the pointer null.
        RadiosityData& Data(uint64_t id)
        {
            RadiosityData* data = nullptr;
            m_Manager->FindRadiosityData(Radiosity(id), data);
            return *data;
        }
        Enlighten::BaseSystem* KitSystem(uint64_t id)
        {
            HLRTManager& kit = *m_Manager->GetUpdateManager();
            // Work for the kit is queued as commands, so they are flushed before its table is
            // read; otherwise a change just issued might not show yet.
            kit.FlushCommands();
            auto found = kit.GetSystems().find(ToKitGuid(Guid(id)));
            return found != kit.GetSystems().end() ? found->second : nullptr;
        }

        // Members are built in this order and the manager comes last, so the log, the kit
        // allocator and the settings exist before it. TearDown deletes it while they are still
        // alive.
        LogCapture m_Log;
        GITests::KitAllocatorScope m_Kit;
        GITests::LightmapSettingsScope m_Lightmaps;
        EnlightenRuntimeManager* m_Manager = new EnlightenRuntimeManager();
    };
}

TEST_F(GIAlbedoConcurrent, QueuedSystemsAreWorkedOffWithinTheBudget)
{
    ASSERT_EQ(2u, m_Manager->GetAlbedoQueue().size()) << "new systems are queued";
    // Without a device every CPU render fails: each system leaves the queue unapplied, one a call
    // at a budget of 0.
    EXPECT_FALSE(m_Manager->UpdateAlbedo(0, Mapping()));
    EXPECT_EQ(1u, m_Manager->GetAlbedoQueue().size());
    EXPECT_TRUE(m_Manager->UpdateAlbedo(0, Mapping()));
    EXPECT_TRUE(m_Manager->GetAlbedoQueue().empty());
    EXPECT_TRUE(m_Manager->GetApplyQueue().empty());

    // With asynchronous readback a failed start keeps the system queued and no request behind.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.supportsAsyncGPUReadback;
    // The caps are global, so the flag is put back at the end of the test.
    caps.supportsAsyncGPUReadback = true;
    m_Manager->SetAllAlbedoDirty();
    // True is returned with both systems still queued, so the result does not mean that the queue
    // is empty.
    EXPECT_TRUE(m_Manager->UpdateAlbedo(100, Mapping()));
    EXPECT_EQ(2u, m_Manager->GetAlbedoQueue().size());
    EXPECT_TRUE(m_Manager->GetAlbedoRequests().empty());
    // GPU albedo off takes the CPU path again.
    m_Manager->SetGPUAlbedoEnabled(false);
    EXPECT_TRUE(m_Manager->UpdateAlbedo(100, Mapping()));
    EXPECT_TRUE(m_Manager->GetAlbedoQueue().empty());
    caps.supportsAsyncGPUReadback = saved;
}

TEST_F(GIAlbedoConcurrent, AppliedBuffersReachTheKitsSystem)
{
    RadiosityData& data = Data(1);
    ASSERT_TRUE(FastAlbedoUpdates::InitialiseBuffers(data, 4, 4, true));
    ASSERT_TRUE(m_Manager->ApplyAlbedo(Guid(1)));
    Enlighten::BaseSystem* system = KitSystem(1);
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(1u, system->albedoVersion);
    // The kit's system points at the very buffers held by the radiosity data, not at copies, so
    // these have to live as long as the system uses them.
    EXPECT_EQ(data.GetAlbedoBuffer(), system->albedoData.albedoBuffer);
    EXPECT_EQ(data.GetEmissiveBuffer(), system->albedoData.emissiveBuffer);
    EXPECT_TRUE(system->albedoData.fromBuffers);
    // The version counts applied updates, so system 2, which was not applied, is still at 0.
    EXPECT_EQ(0u, KitSystem(2)->albedoVersion);

    m_Log.Clear();
    EXPECT_FALSE(m_Manager->ApplyAlbedo(Guid(9)));
    EXPECT_TRUE(m_Log.Contains(
        "Failed to apply albedo. SystemCoreData " + std::string(Hash128ToString(Hash128()).c_str()) + " not found."));

    // The update sends the apply queue; a failing system stays first and is tried next frame.
    m_Manager->GetWritableAlbedoQueue().clear();
    // The unknown system goes first to show that it holds back the one behind it: after one update
    // both entries are still queued.
    m_Manager->GetApplyQueue().push_back(Guid(9));
    m_Manager->GetApplyQueue().push_back(Guid(2));
    m_Log.Clear();
    m_Manager->Update();
    const std::vector<std::string> messages = m_Log.Messages();
    EXPECT_EQ(1, std::count(messages.begin(), messages.end(), "Failed to issue albedo update."))
        << "tried once a frame";
    EXPECT_EQ(2u, m_Manager->GetApplyQueue().size());
    // With the failing entry gone, the next update sends system 2, and its version goes from 0 to
    // 1.
    m_Manager->GetApplyQueue().erase(m_Manager->GetApplyQueue().begin());
    m_Manager->Update();
    EXPECT_TRUE(m_Manager->GetApplyQueue().empty());
    EXPECT_EQ(1u, KitSystem(2)->albedoVersion);
}

TEST_F(GIAlbedoConcurrent, AnEmissionColourIsLinearisedAndQueuedForItsSystem)
{
    MeshRenderer* renderer = ObjectModelTests::NewTestObject<MeshRenderer>();
    EnlightenRendererInformation record;
    record.renderer = PPtr<Object>(renderer);
    // systemId is an index into the mapping's systems, counted from 0, so the record belongs to
    // the system with id 2.
    record.systemId = 1;
    record.instanceHash = Hash128(5, 5);
    Mapping().GetRenderers().push_back(record);
    Mapping().RebuildRendererLookup();
    EXPECT_TRUE(m_Manager->SetRendererEmissionColor(*renderer, ColorRGBAf(1.0f, 0.5f, 2.0f, 1.0f)));
    const float* colour = Data(2).GetEmissiveBuffer()->colour;
    EXPECT_NEAR(1.0f, colour[0], 1e-4f);
    // Values up to 1 follow the sRGB curve, so 0.5 becomes 0.214. Above 1 a plain power of 2.2
    // applies: 2 to the power 2.2 is about 4.59, so bright HDR emission is not clamped.
    EXPECT_NEAR(0.214f, colour[1], 1e-3f);
    EXPECT_NEAR(4.59f, colour[2], 1e-2f);
    // A plain colour needs no render, so the system goes straight to the apply queue.
    ASSERT_EQ(1u, m_Manager->GetApplyQueue().size());
    EXPECT_EQ(Guid(2), m_Manager->GetApplyQueue()[0]);
    // The colour outlives a new emission texture.
    EXPECT_TRUE(FastAlbedoUpdates::InitialiseBuffers(Data(2), 4, 4, true));
    EXPECT_NEAR(4.59f, Data(2).GetEmissiveBuffer()->colour[2], 1e-2f);

    // This renderer has no record in the mapping, so there is no system to colour and the call
    // returns false.
    MeshRenderer* unmapped = ObjectModelTests::NewTestObject<MeshRenderer>();
    EXPECT_FALSE(m_Manager->SetRendererEmissionColor(*unmapped, ColorRGBAf(1, 1, 1, 1)));
    // The records refer to the renderer, so they are removed before it is destroyed.
    Mapping().GetRenderers().clear();
    Mapping().RebuildRendererLookup();
    Object::DestroyObject(renderer);
    Object::DestroyObject(unmapped);
}

TEST_F(GIAlbedoConcurrent, AGPURequestPollsBothReadbacksUntilBothAreDone)
{
    ScopedRecordingGfxDevice device;
    Texture2D* texture = ObjectModelTests::NewTestObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    GPUAlbedoRequest request;
    request.albedo = LUDEX_NEW(AsyncReadbackRequest, kMemGI)();
    request.emission = LUDEX_NEW(AsyncReadbackRequest, kMemGI)();
    for (AsyncReadbackRequest* readback : {request.albedo, request.emission})
    {
        // 64 bytes hold the 4 x 4 texture at 4 bytes a texel.
        readback->Init(64, false);
        ASSERT_EQ(kAsyncReadbackPending, readback->RequestTextureMip(texture, 0));
    }
    const auto polls = [&device] {
        const std::vector<std::string> calls = device->Calls();
        return std::count(calls.begin(), calls.end(), std::string("UpdateAsyncReadback(0)"));
    };

    // While the albedo readback is pending the emission readback is still polled.
    device->ClearCalls();
    EXPECT_FALSE(m_Manager->FinishGPUAlbedoRequest(Guid(1), request));
    // Two polls show that the check does not stop at the first pending readback; otherwise the
    // emission would not be polled until the albedo was done.
    EXPECT_EQ(2, polls());
    device->CompleteAsyncReadbacks();
    // True tells the caller that the request is finished and can be released, which is done next,
    // before the source texture goes.
    EXPECT_TRUE(m_Manager->FinishGPUAlbedoRequest(Guid(1), request));
    request.Release();
    Object::DestroyObject(texture);
}
