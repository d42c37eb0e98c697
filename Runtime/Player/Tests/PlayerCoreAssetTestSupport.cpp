/*
 * Implements the test asset and component, and the fixture that separates a test's objects from
 * those loaded earlier. SetUp records the instance IDs present at that moment, and
 * KeepEarlierObjects adds them as roots whenever the callback asks. Objects made afterwards, such
 * as those from NewAsset, are not among them and can be collected.
 */
#include "Runtime/Player/Tests/PlayerCoreAssetTestSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Mutex.h"

namespace PlayerCoreAssetTests
{
    LUDEX_IMPLEMENT_CLASS(GCTestAsset, NamedObject, 930701, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(GCTestAsset)
    LUDEX_IMPLEMENT_CLASS(GCTestHolder, Behaviour, 930702, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(GCTestHolder)

    GCTestAsset::~GCTestAsset()
    {
        // One counter for all instances, so a test should compare it with the value it had before.
        ++destroyed;
    }

    template<class TransferFunction>
    void GCTestAsset::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_References, "m_References");
    }

    template<class TransferFunction>
    void GCTestHolder::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Asset, "m_Asset");
    }

    void CollectionFixture::SetUp()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        {
            // Held while the map is walked, so no other thread that takes the lock can change it
            // meanwhile.
            Mutex::AutoLock lock(Object::GetObjectLock());
            for (auto& entry : *Object::GetInstanceIDToObjectMap())
                if (entry.second)
                    m_Earlier.push_back(entry.first);
        }
        GlobalCallbacks::Get().unusedAssetRoots.Register(&CollectionFixture::KeepEarlierObjects, this);
    }

    void CollectionFixture::TearDown()
    {
        // Function and user data must match the registration, or the callback would keep pointing
        // at a dead fixture.
        GlobalCallbacks::Get().unusedAssetRoots.Unregister(&CollectionFixture::KeepEarlierObjects, this);
    }

    void CollectionFixture::KeepEarlierObjects(void* self, dynamic_array<int32_t>& roots)
    {
        // The callback passes a plain pointer, so this static function casts it back to the
        // fixture that registered it.
        for (int32_t id : static_cast<CollectionFixture*>(self)->m_Earlier)
            roots.push_back(id);
    }

    GCTestAsset* CollectionFixture::NewAsset(const std::vector<Object*>& references, bool persistent)
    {
        GCTestAsset* asset = ObjectModelTests::NewTestObject<GCTestAsset>();
        for (Object* r : references)
            asset->m_References.push_back(PPtr<Object>(r));
        if (persistent)
            Object::SetIsPersistent(asset, true);
        return asset;
    }

    bool CollectionFixture::Alive(int32_t id) const
    {
        return Object::FindInstanceIDInMemory(id, true) != nullptr;
    }
}
