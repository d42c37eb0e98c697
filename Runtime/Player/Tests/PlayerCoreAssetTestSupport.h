// Objects for the unused-asset collection and batch deletion tests: an asset and a scene component
// that each hold references, and a fixture that keeps the objects other tests left loaded.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

namespace PlayerCoreAssetTests
{
    // An asset referencing other objects; counts its destructions.
    class GCTestAsset : public NamedObject
    {
        LUDEX_DECLARE_OBJECT(GCTestAsset, NamedObject)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        GCTestAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        ~GCTestAsset() override;
        std::vector<PPtr<Object>> m_References;
        static inline std::atomic<int> destroyed{0};
    };

    // A scene component holding one asset.
    class GCTestHolder : public Behaviour
    {
        LUDEX_DECLARE_OBJECT(GCTestHolder, Behaviour)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        GCTestHolder(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
        void AttachToManagers() override {}
        void DetachFromManagers() override {}
        PPtr<Object> m_Asset;
    };

    // Objects loaded before the test stay roots of every collection the test runs.
    class CollectionFixture : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;
        // A persistent asset (as if loaded from a file), referencing the given objects.
        GCTestAsset* NewAsset(const std::vector<Object*>& references = {}, bool persistent = true);
        bool Alive(int32_t id) const;

        static void KeepEarlierObjects(void* self, dynamic_array<int32_t>& roots);
        std::vector<int32_t> m_Earlier;
    };
}
