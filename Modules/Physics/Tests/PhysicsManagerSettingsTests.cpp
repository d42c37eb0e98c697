// The manager's stored settings: defaults, the streamed round trip, the clamps applied on reading,
// older versions read through the converting reader, and the layer collision matrix.
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include "Modules/Physics2D/Tests/StoredLayouts2D.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Testing/LogCapture.h"

using namespace PhysicsTests;

namespace PhysicsTests
{
    // A stored manager of any version: the fields the version handling touches, under the names
    // that version used.
    class StoredPhysicsManager : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredPhysicsManager, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredPhysicsManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode)
        {
            matrix.resize_initialized(32, 0xFFFFFFFFu);
        }
        // The fields written depend on version and the stores switches, so two objects of this
        // class can differ in layout and one type tree for the class would not describe both.
        bool HasPerInstanceLayout() const override { return true; }

        int32_t version = 13;
        int32_t positionIterations = 6;
        int32_t velocityIterations = 1;
        bool queriesHitTriggers = true;
        // Looked at for version 3 alone, where it chooses between writing m_EnablePCM and writing
        // neither field. Every other version writes contactsGeneration.
        bool storesPcm = true;
        bool pcm = true;
        int32_t contactsGeneration = 1;
        // When false the field is left out whatever the version, which lets the tests see the
        // default that the reader picks for that version.
        bool storesAutoSync = true;
        bool autoSync = false;
        float maxAngularSpeed = 50.0f;
        int32_t broadphaseType = 0;
        int32_t worldSubdivisions = 8;
        dynamic_array<uint32_t> matrix{kMemPhysics};
    };

    // Writes the record a manager of the chosen version would have left: the version first, so the
    // reader knows which conversions apply, then the fields under their names of the time.
    template<class TransferFunction>
    void StoredPhysicsManager::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(positionIterations, "m_DefaultSolverIterations");
        transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
        TransferPhysicsBool(transfer, queriesHitTriggers,
            version == 1 ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
        // The bool takes one byte; aligning keeps the integer that follows on its boundary.
        transfer.Align();
        if (version == 3)
        {
            if (storesPcm)
                TransferPhysicsBool(transfer, pcm, "m_EnablePCM");
        }
        else
            transfer.Transfer(contactsGeneration, "m_ContactsGeneration");
        transfer.Align();
        transfer.Transfer(matrix, "m_LayerCollisionMatrix", 1);
        if (storesAutoSync)
            TransferPhysicsBool(transfer, autoSync, "m_AutoSyncTransforms");
        transfer.Align();
        transfer.Transfer(broadphaseType, "m_BroadphaseType");
        transfer.Transfer(worldSubdivisions, "m_WorldSubdivisions");
        // The misspelt name is the one versions 11 and 12 are read under; correcting it here would
        // leave the reader without the value.
        transfer.Transfer(maxAngularSpeed,
            version == 11 || version == 12 ? "m_DefaultMaxAngluarSpeed" : "m_DefaultMaxAngularSpeed");
    }

    LUDEX_IMPLEMENT_CLASS(StoredPhysicsManager, Object, 955302, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredPhysicsManager)

    // A stored body: version 1 kept "m_FreezeRotation" where version 2 keeps "m_Constraints".
    class StoredRigidbody : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredRigidbody, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredRigidbody(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        bool HasPerInstanceLayout() const override { return true; }

        int32_t version = 2;
        // Matters for version 1 only; from version 2 on m_Constraints is written instead.
        bool storesFreeze = true;
        bool freezeRotation = false;
        int32_t constraints = 0;
        float mass = 3.0f;
        bool storesModes = false;
        // One byte wide, unlike the four of collisionDetection, hence the Align between the two in
        // Transfer.
        uint8_t interpolate = 0;
        int32_t collisionDetection = 0;
    };

    template<class TransferFunction>
    void StoredRigidbody::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(mass, "m_Mass");
        if (version >= 2)
            transfer.Transfer(constraints, "m_Constraints");
        else if (storesFreeze)
            TransferPhysicsBool(transfer, freezeRotation, "m_FreezeRotation");
        transfer.Align();
        if (storesModes)
        {
            transfer.Transfer(interpolate, "m_Interpolate");
            transfer.Align();
            transfer.Transfer(collisionDetection, "m_CollisionDetection");
        }
    }

    LUDEX_IMPLEMENT_CLASS(StoredRigidbody, Object, 955305, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredRigidbody)

    // A stored box: version 1 kept the half size as "m_Extents".
    class StoredBoxCollider : public Object
    {
        LUDEX_DECLARE_OBJECT(StoredBoxCollider, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        StoredBoxCollider(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        bool HasPerInstanceLayout() const override { return true; }

        int32_t version = 2;
        // Full size for version 2, half size for version 1; the number is written as it is, so the
        // doubling is left to the reader.
        Vector3f size = Vector3f(1, 1, 1);
        Vector3f center = Vector3f(0, 0, 0);
    };

    template<class TransferFunction>
    void StoredBoxCollider::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(size, version == 1 ? "m_Extents" : "m_Size");
        transfer.Transfer(center, "m_Center");
    }

    LUDEX_IMPLEMENT_CLASS(StoredBoxCollider, Object, 955306, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(StoredBoxCollider)
}

namespace
{
    // No game object holds what Produce makes here, so the two lists keep these objects until
    // TearDown destroys them. A test edits what Stored returns and passes it to ReadStored; the
    // references stay valid for the rest of the test. A test that puts one of these managers in
    // the context must set the fixture's own manager back before it ends.
    class PhysicsSettingsTest : public PhysicsTest
    {
    protected:
        // A fresh manager (Reset) with the stored object read into it by the converting reader.
        PhysicsManager& ReadStored(StoredPhysicsManager& stored)
        {
            PhysicsManager* target = Produce<PhysicsManager>();
            // The defaults go in before the read; after it they would wipe out what was read.
            target->Reset();
            m_Read.push_back(target);
            Physics2DTests::ReadConverting(stored, *target);
            return *target;
        }
        StoredPhysicsManager& Stored(int32_t version)
        {
            StoredPhysicsManager* stored = Produce<StoredPhysicsManager>();
            stored->version = version;
            m_Stored.push_back(stored);
            return *stored;
        }
        void TearDown() override
        {
            for (Object* o : m_Read)
                Object::DestroyObject(o);
            for (Object* o : m_Stored)
                Object::DestroyObject(o);
            PhysicsTest::TearDown();
        }
        std::vector<Object*> m_Read;
        std::vector<Object*> m_Stored;
    };
}

TEST_F(PhysicsSettingsTest, ResetGivesTheDefaultsButKeepsTheMaximumAngularSpeed)
{
    PhysicsManager& m = Manager();
    EXPECT_EQ(Vector3f(0, -9.81f, 0), m.GetGravity());
    EXPECT_EQ(2.0f, m.GetBounceThreshold());
    EXPECT_EQ(0.005f, m.GetSleepThreshold());
    EXPECT_EQ(0.01f, m.GetDefaultContactOffset());
    EXPECT_EQ(6, m.GetDefaultSolverIterations());
    EXPECT_EQ(1, m.GetDefaultSolverVelocityIterations());
    EXPECT_TRUE(m.GetQueriesHitTriggers());
    EXPECT_TRUE(m.GetAutoSimulation());
    EXPECT_FALSE(m.GetAutoSyncTransforms());
    EXPECT_EQ(1, m.GetContactsGeneration());
    EXPECT_EQ(Vector3f(250, 250, 250), m.GetWorldBounds().GetExtent());
    EXPECT_EQ(8, m.GetWorldSubdivisions());
    EXPECT_EQ(50.0f, m.GetDefaultMaxAngularSpeed());
    EXPECT_EQ(32u, m.GetLayerCollisionMatrix().size());
    StoredPhysicsManager& stored = Stored(13);
    // 20 differs from the default of 50, so the value after the second Reset shows which of the
    // two it leaves in place.
    stored.maxAngularSpeed = 20.0f;
    PhysicsManager& read = ReadStored(stored);
    EXPECT_EQ(20.0f, read.GetDefaultMaxAngularSpeed());
    read.Reset();
    EXPECT_EQ(20.0f, read.GetDefaultMaxAngularSpeed());
    // The kit's first material takes the default values.
    physx::PxMaterial* material = PhysicsManager::GetKitDefaultMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(0.6f, material->getDynamicFriction());
    EXPECT_EQ(0.0f, material->getRestitution());
}

TEST_F(PhysicsSettingsTest, TheStreamedFormRoundTripsAndClampsTheIterations)
{
    PhysicsManager& source = Manager();
    // Gravity, contact offset and transform syncing all move away from their defaults, so a field
    // lost on the way would show in the copy.
    source.SetGravity(Vector3f(1, -3, 2));
    source.SetDefaultContactOffset(0.05f);
    source.SetAutoSyncTransforms(true);
    source.SetReuseCollisionCallbacks(true);
    source.SetClothInterCollisionDistance(0.25f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(source, bytes);
    PhysicsManager* copy = Produce<PhysicsManager>();
    m_Read.push_back(copy);
    ReadObjectFromVector(copy, bytes);
    EXPECT_EQ(Vector3f(1, -3, 2), copy->GetGravity());
    EXPECT_EQ(0.05f, copy->GetDefaultContactOffset());
    EXPECT_TRUE(copy->GetAutoSyncTransforms());
    EXPECT_TRUE(copy->GetReuseCollisionCallbacks());
    EXPECT_EQ(0.25f, copy->GetClothInterCollisionDistance());
    // Writing the copy out again compares the whole stream, so fields without a check of their own
    // are covered too.
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToVector(*copy, again);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(again.begin(), again.end()));

    // Stored value, then the value expected after reading: the range is 1 to 255, so 0 and -5 rise
    // to 1, 300 falls to 255, and the ends stay. The same number is stored for both iteration
    // counts.
    const int32_t cases[][2] = {{0, 1}, {300, 255}, {-5, 1}, {1, 1}, {2, 2}, {255, 255}};
    for (const auto& c : cases)
    {
        StoredPhysicsManager& stored = Stored(13);
        stored.positionIterations = c[0];
        stored.velocityIterations = c[0];
        PhysicsManager& read = ReadStored(stored);
        EXPECT_EQ(c[1], read.GetDefaultSolverIterations()) << c[0];
        EXPECT_EQ(c[1], read.GetDefaultSolverVelocityIterations()) << c[0];
    }
}

TEST_F(PhysicsSettingsTest, OlderVersionsReadTheirOwnNamesAndDefaults)
{
    StoredPhysicsManager& v1 = Stored(1);
    // The default is true, so a false can only have come from m_RaycastsHitTriggers.
    v1.queriesHitTriggers = false;
    EXPECT_FALSE(ReadStored(v1).GetQueriesHitTriggers());
    StoredPhysicsManager& pcmOff = Stored(3);
    // Version 3 turns its bool into the contacts generation: off gives 0 and on gives 1.
    pcmOff.pcm = false;
    EXPECT_EQ(0, ReadStored(pcmOff).GetContactsGeneration());
    StoredPhysicsManager& pcmAbsent = Stored(3);
    // An absent switch counts as off. The 1 that Reset set does not survive, so the conversion
    // writes the field even when the record has nothing for it.
    pcmAbsent.storesPcm = false;
    EXPECT_EQ(0, ReadStored(pcmAbsent).GetContactsGeneration());
    StoredPhysicsManager& pcmOn = Stored(3);
    EXPECT_EQ(1, ReadStored(pcmOn).GetContactsGeneration());
    StoredPhysicsManager& v7 = Stored(7);
    // With the field absent the version decides: 7 reads as on, 8 as off. The off of version 8 is
    // also the Reset default.
    v7.storesAutoSync = false;
    EXPECT_TRUE(ReadStored(v7).GetAutoSyncTransforms());
    StoredPhysicsManager& v8 = Stored(8);
    v8.storesAutoSync = false;
    EXPECT_FALSE(ReadStored(v8).GetAutoSyncTransforms());
    StoredPhysicsManager& v10 = Stored(10);
    // Stored under the correctly spelt name but not taken over: version 10 ends at 7, which is
    // neither the stored 99 nor the 50 of Reset.
    v10.maxAngularSpeed = 99.0f;
    EXPECT_EQ(7.0f, ReadStored(v10).GetDefaultMaxAngularSpeed());
    StoredPhysicsManager& v12 = Stored(12);
    v12.maxAngularSpeed = 12.5f;
    EXPECT_EQ(12.5f, ReadStored(v12).GetDefaultMaxAngularSpeed());
}

TEST_F(PhysicsSettingsTest, BodiesOfVersionOneFreezeAllRotationUnlessTheirSwitchWasOff)
{
    struct Case
    {
        int32_t version;
        bool storesFreeze;
        bool freeze;
        int32_t constraints;
        int32_t expected;
    };
    // 112 is 16 + 32 + 64, the three rotation axes. Version 1 gives it when the switch is on and
    // also when it is absent; a stored false gives 0. Version 2 does not write the switch and
    // keeps 5, which is 4 + 1.
    const Case cases[] = {
        {1, true, true, 0, 112}, {1, true, false, 0, 0}, {1, false, false, 0, 112},
        {2, false, false, 5, 5},  // bit 0 does nothing and is kept
    };
    for (const Case& c : cases)
    {
        StoredRigidbody* stored = Produce<StoredRigidbody>();
        m_Stored.push_back(stored);
        stored->version = c.version;
        stored->storesFreeze = c.storesFreeze;
        stored->freezeRotation = c.freeze;
        stored->constraints = c.constraints;
        Rigidbody* read = Produce<Rigidbody>();
        m_Read.push_back(read);
        read->Reset();
        Physics2DTests::ReadConverting(*stored, *read);
        EXPECT_EQ(c.expected, read->GetConstraints()) << c.version << " " << c.storesFreeze << c.freeze;
        EXPECT_FLOAT_EQ(3.0f, read->GetMass());
    }

    // The current layout: version 2, with the meta flags of its two detection fields.
    Rigidbody* body = Produce<Rigidbody>();
    m_Read.push_back(body);
    TypeTree tree(kMemTypeTree);
    Physics2DTests::BuildTypeTree(*body, 0, tree);
    EXPECT_EQ(2, tree.Root().GetNode().version);
    // Searches the direct children of the root only and keeps the three bits under test. A missing
    // field gives 0xFFFFFFFF, which no masked value can equal, so it cannot pass for a field
    // without flags.
    auto flagsOf = [&](const char* name) {
        for (TypeTreeIterator c = tree.Root().Children(); c; c = c.Next())
            if (std::string(c.Name()) == name)
                return c.GetNode().metaFlags & 0xC00001u;
        return 0xFFFFFFFFu;
    };
    EXPECT_EQ(0xC00001u, flagsOf("m_Constraints"));
    EXPECT_EQ(0x800000u, flagsOf("m_CollisionDetection"));
}

// Loading keeps a stored mass above the setter's cap and modes past the last one; only the floor applies.
TEST_F(PhysicsSettingsTest, LoadedBodiesKeepTheirMassAboveTheSetterCapAndTheirStoredModes)
{
    struct Case
    {
        float mass;
        uint8_t interpolate;
        int32_t collisionDetection;
        float expectedMass;
    };
    // 5e9 stays as stored; 0 and -4 are raised to 1e-7. The modes run from -1 to past the last
    // value and are expected back as stored in each case.
    const Case cases[] = {{5e9f, 3, 5, 5e9f}, {0.0f, 2, 3, 1e-7f}, {-4.0f, 0, -1, 1e-7f}};
    for (const Case& c : cases)
    {
        StoredRigidbody* stored = Produce<StoredRigidbody>();
        m_Stored.push_back(stored);
        stored->mass = c.mass;
        stored->storesModes = true;
        stored->interpolate = c.interpolate;
        stored->collisionDetection = c.collisionDetection;
        Rigidbody* read = Produce<Rigidbody>();
        m_Read.push_back(read);
        read->Reset();
        Physics2DTests::ReadConverting(*stored, *read);
        // The mass and the modes are checked after this pass, so it may raise a mass to the floor
        // but must not cap it or correct a mode.
        read->CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectedMass, read->GetMass()) << c.mass;
        EXPECT_EQ(int32_t(c.interpolate), read->GetInterpolate()) << c.mass;
        EXPECT_EQ(c.collisionDetection, read->GetCollisionDetectionMode()) << c.mass;
    }
}

TEST_F(PhysicsSettingsTest, BoxesOfVersionOneDoubleTheirHalfSizeAndTypeTreesNameTheCurrentFields)
{
    // Both rows store (0.5, 1, 2). Version 1 takes it as half sizes and gives (1, 2, 4), version 2
    // takes it as it is.
    const struct
    {
        int32_t version;
        Vector3f stored;
        Vector3f expected;
    } cases[] = {{1, Vector3f(0.5f, 1, 2), Vector3f(1, 2, 4)}, {2, Vector3f(0.5f, 1, 2), Vector3f(0.5f, 1, 2)}};
    for (const auto& c : cases)
    {
        StoredBoxCollider* stored = Produce<StoredBoxCollider>();
        m_Stored.push_back(stored);
        stored->version = c.version;
        stored->size = c.stored;
        stored->center = Vector3f(0, 3, 0);
        BoxCollider* read = Produce<BoxCollider>();
        m_Read.push_back(read);
        read->Reset();
        Physics2DTests::ReadConverting(*stored, *read);
        EXPECT_EQ(c.expected, read->GetSize()) << c.version;
        EXPECT_EQ(Vector3f(0, 3, 0), read->GetCenter()) << c.version;
    }

    // Builds a fresh tree on each call from the object's current layout. It masks other bits than
    // the lookup for bodies does, with the same 0xFFFFFFFF for a field that is not there.
    const auto flagsOf = [&](Object& object, const char* name) {
        TypeTree tree(kMemTypeTree);
        Physics2DTests::BuildTypeTree(object, 0, tree);
        for (TypeTreeIterator c = tree.Root().Children(); c; c = c.Next())
            if (std::string(c.Name()) == name)
                return c.GetNode().metaFlags & 0xE00000u;
        return 0xFFFFFFFFu;
    };
    BoxCollider* box = Produce<BoxCollider>();
    SphereCollider* sphere = Produce<SphereCollider>();
    CapsuleCollider* capsule = Produce<CapsuleCollider>();
    m_Read.insert(m_Read.end(), {box, sphere, capsule});
    EXPECT_EQ(0x200000u, flagsOf(*box, "m_Size"));
    EXPECT_EQ(0x200000u, flagsOf(*box, "m_Center"));
    EXPECT_EQ(0x200000u, flagsOf(*sphere, "m_Center"));
    EXPECT_EQ(0x200000u, flagsOf(*capsule, "m_Center"));
    EXPECT_EQ(0x800000u, flagsOf(*capsule, "m_Direction"));
    // The type tree names the current fields, not those of version 1.
    EXPECT_NE(0xFFFFFFFFu, flagsOf(*box, "m_Size"));
    EXPECT_EQ(0xFFFFFFFFu, flagsOf(*box, "m_Extents"));
    PhysicsManager* manager = Produce<PhysicsManager>();
    m_Read.push_back(manager);
    EXPECT_NE(0xFFFFFFFFu, flagsOf(*manager, "m_QueriesHitTriggers"));
    EXPECT_EQ(0xFFFFFFFFu, flagsOf(*manager, "m_RaycastsHitTriggers"));
}

TEST_F(PhysicsSettingsTest, TheLayerMatrixAnswersByItsRowsAndRefusesOtherLayers)
{
    StoredPhysicsManager& stored = Stored(13);
    // Clears the bit for layer 5 in row 3 alone. Ignoring is the opposite of the bit, read in the
    // row of the first argument, so (3, 5) is ignored while (5, 3) is not.
    stored.matrix[3] &= ~(1u << 5);
    PhysicsManager& read = ReadStored(stored);
    EXPECT_TRUE(read.GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(read.GetIgnoreLayerCollision(5, 3));
    EXPECT_FALSE(read.GetIgnoreLayerCollision(0, 0));
    LogCapture log;
    // A layer outside 0 to 31 is refused with a message and answers false, the same as a pair that
    // collides.
    EXPECT_FALSE(read.GetIgnoreLayerCollision(32, 0));
    EXPECT_FALSE(read.GetIgnoreLayerCollision(-1, 0));
    EXPECT_EQ(
        (std::vector<std::string>{"layer numbers must be between 0 and 31", "layer numbers must be between 0 and 31"}),
        log.Messages());
    // A loaded matrix with fewer rows: the missing rows collide with everything.
    StoredPhysicsManager& shortMatrix = Stored(13);
    // Shrinking keeps rows 0 to 3, so nothing is left uninitialized. Row 2 set to 0 collides with
    // no layer; row 20 is not stored.
    shortMatrix.matrix.resize_uninitialized(4);
    shortMatrix.matrix[2] = 0;
    PhysicsManager& partial = ReadStored(shortMatrix);
    EXPECT_TRUE(partial.GetIgnoreLayerCollision(2, 9));
    EXPECT_FALSE(partial.GetIgnoreLayerCollision(20, 9));
}

TEST_F(PhysicsSettingsTest, ANonPositiveContactOffsetIsRefused)
{
    LogCapture log;
    // Zero is refused as well as negative values; each call logs once and leaves the default 0.01.
    Manager().SetDefaultContactOffset(0.0f);
    Manager().SetDefaultContactOffset(-1.0f);
    EXPECT_EQ(0.01f, Manager().GetDefaultContactOffset());
    EXPECT_EQ(2u, log.Count());
    EXPECT_EQ("The default contact offset must be greater than zero", log.Messages()[0]);
}

TEST_F(PhysicsSettingsTest, SceneSettingsReachTheKitWhenAnEmptySceneIsMadeAgain)
{
    StoredPhysicsManager& stored = Stored(13);
    stored.broadphaseType = 1;
    PhysicsManager& read = ReadStored(stored);
    // A new scene takes its settings from the manager in the context, so the swap has to come
    // before the scene is made again. The test puts no objects in the scene, which has to be empty
    // to be remade.
    SetManagerInContext(kPhysicsManager, &read);
    // Any scene unload, an additive one too, makes the empty scenes again.
    GlobalCallbacks::Get().sceneUnloaded.Invoke(7);
    // Multi-box pruning over the default world bounds, 8 subdivisions: 64 regions.
    EXPECT_EQ(physx::PxBroadPhaseType::eMBP, Scene().GetKitScene()->getBroadPhaseType());
    // 8 x 8 = 64: the bounds are split along two axes, not three.
    EXPECT_EQ(64u, Scene().GetBroadPhaseRegions().size());
    EXPECT_EQ(64u, Scene().GetKitScene()->getNbBroadPhaseRegions());
    // The fixture's manager goes back before TearDown destroys the other one, and the scene is
    // made again so that it no longer runs with the other's settings.
    SetManagerInContext(kPhysicsManager, &Manager());
    PhysicsManager::RecreateEmptyScenes();
    EXPECT_EQ(physx::PxBroadPhaseType::eSAP, Scene().GetKitScene()->getBroadPhaseType());
    EXPECT_TRUE(Scene().GetBroadPhaseRegions().empty());
}

TEST_F(PhysicsSettingsTest, SubdivisionsPastTheKitsRegionLimitStillCoverTheWorld)
{
    StoredPhysicsManager& stored = Stored(13);
    stored.broadphaseType = 1;
    // 20 a side would be 400 regions, over the limit of 256. The setting itself still reads back
    // as 20; the cut to 16 a side comes when the regions are made.
    stored.worldSubdivisions = 20;
    PhysicsManager& read = ReadStored(stored);
    ASSERT_EQ(20, read.GetWorldSubdivisions());
    SetManagerInContext(kPhysicsManager, &read);
    PhysicsManager::RecreateEmptyScenes();
    // The kit takes 256 regions: 16 a side over the whole bounds, every handle a region.
    EXPECT_EQ(256u, Scene().GetBroadPhaseRegions().size());
    EXPECT_EQ(256u, Scene().GetKitScene()->getNbBroadPhaseRegions());
    // 0xFFFFFFFF is what the kit returns for a region it could not add.
    for (physx::PxU32 handle : Scene().GetBroadPhaseRegions())
        EXPECT_NE(0xFFFFFFFFu, handle);
    SetManagerInContext(kPhysicsManager, &Manager());
    PhysicsManager::RecreateEmptyScenes();
}

TEST_F(PhysicsSettingsTest, AColliderKeepsTheContactOffsetOfWhenItWasMade)
{
    GameObject& early = NewObject("early");
    // The default is taken when the collider is added, before the change below, although its shape
    // is not made until Wake.
    BoxCollider& made = AddBox(early, Vector3f(1, 1, 1));
    Manager().SetDefaultContactOffset(0.05f);
    Wake(early);
    ASSERT_NE(nullptr, made.GetShape());
    EXPECT_FLOAT_EQ(0.01f, made.GetShape()->getContactOffset());
    GameObject& late = NewObject("late");
    BoxCollider& after = AddBox(late, Vector3f(1, 1, 1));
    Wake(late);
    ASSERT_NE(nullptr, after.GetShape());
    EXPECT_FLOAT_EQ(0.05f, after.GetShape()->getContactOffset());
    // A rebuilt shape takes the collider's own value again.
    made.SetEnabled(false);
    // Turning the collider back on makes its shape anew while the manager's default is 0.05, so
    // 0.01 can only be the value the collider kept.
    made.SetEnabled(true);
    ASSERT_NE(nullptr, made.GetShape());
    EXPECT_FLOAT_EQ(0.01f, made.GetShape()->getContactOffset());
}
