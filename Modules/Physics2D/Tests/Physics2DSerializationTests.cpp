// Stored forms of the 2D physics classes: their type trees, streamed round trips, and data of
// older versions (renamed and retyped fields) written into serialized files by the project's
// writer and read back through the converting reader.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <limits>
#include <string>
#include <vector>

#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

using namespace Physics2DTests;

namespace
{
    // "level type name" per node, with the version where it is not 1 and the meta flags that the
    // layout depends on (alignment 0x4000 and the marked enum fields).
    std::vector<std::string> Describe(const Object& object)
    {
        TypeTree tree;
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns a vector.
        EXPECT_TRUE(GenerateTypeTree(&object, 0, tree));
        std::vector<std::string> lines;
        for (const TypeTreeNode& n : tree.data->nodes)
        {
            std::string line = std::to_string(n.level) + " " + tree.GetString(n.typeStrOffset) + " " +
                tree.GetString(n.nameStrOffset);
            if (n.version != 1)
                line += " v" + std::to_string(n.version);
            if (n.metaFlags & 0x4000)
                line += " align";
            // Only direct fields of the class are checked for these two bits. The shift by 20
            // turns 0x800000 into "flags 8" and 0xC00000 into "flags 12", the suffixes expected on
            // m_BodyType and m_Constraints.
            if (n.level == 1 && (n.metaFlags & 0xC00000))
                line += " flags " + std::to_string(n.metaFlags >> 20);
            lines.push_back(line);
        }
        return lines;
    }

    // Makes an object and resets it before any data is read, so that a field absent from the data
    // keeps its reset value. The caller owns the result and ends it with Object::DestroyObject.
    template<class T>
    T* Fresh()
    {
        T* object = Produce<T>();
        object->Reset();
        return object;
    }

    // A serialized file of the given format holding one object stored in the stored layout under
    // the running class's ID, read back into target through the file.
    void ReadThroughFile(Object& stored, int32_t classID, Object& target, int version, bool bigEndian,
        bool* converted = nullptr)
    {
        // The file carries the layout of the stored object, not of the target. That difference is
        // what brings data in an older shape to the converting reader.
        TypeTree tree(kMemTypeTree);
        BuildTypeTree(stored, 0x2100, tree);
        SerializedFileWriter writer;
        writer.version = version;
        writer.bigEndian = bigEndian;
        // Pairs the running class's ID with the stored object's tree. As the first type added it
        // has index 0, which the object's typeIndex below refers to.
        writer.AddType(classID, &tree);
        SerializedFileWriter::ObjectData data;
        data.localID = 1;
        data.typeIndex = 0;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // The bytes come from the same object as the tree, with nothing changed between the two
        // calls. A tree that did not match the bytes would make the reader split them at the wrong
        // offsets.
        WriteObjectToVector(stored, bytes);
        data.bytes.assign(bytes.begin(), bytes.end());
        writer.objects.push_back(data);
        // This vector outlives the Release below, so the pointer handed to the reader stays valid
        // for the whole read.
        const std::vector<uint8_t> file = writer.Write();

        SerializedFile* read = new SerializedFile();
        ASSERT_EQ(0, read->InitializeReadFromMemory("physics2d.assets", file.data(), file.size(), 0));
        bool usedConverting = false;
        read->ReadObject(1, 1, false, nullptr, &usedConverting, target);
        if (converted)
            *converted = usedConverting;
        read->Release();
        // Runs after the read, so what the tests check, clamped values included, is the object
        // after both the load and its consistency pass.
        target.CheckConsistency();
    }

    struct FileFormat
    {
        int version;
        bool bigEndian;
    };
    // Each test of older data runs through all three, since the same field values must come out
    // whatever the file version and byte order.
    const FileFormat kFormats[] = {{20, false}, {17, false}, {9, true}};
}

TEST(Physics2DSerialization, TypeTreesPinTheStoredLayouts)
{
    EnsureEngineStarted();
    Physics2DSettings* settings = Fresh<Physics2DSettings>();
    const std::vector<std::string> settingsLines = Describe(*settings);
    // The expected lines are literals, so a field that is added, moved, renamed or retyped fails
    // the comparison. Order and align marks decide where the bytes of later fields begin: the six
    // bools from m_AutoSimulation to m_AutoSyncTransforms are padded once, after the last, so 6
    // bytes become 8 before the layer matrix.
    const std::vector<std::string> settingsExpected = {"0 Physics2DSettings Base v4", "1 Vector2f m_Gravity",
        "2 float x", "2 float y", "1 PPtr<PhysicsMaterial2D> m_DefaultMaterial", "2 int m_FileID", "2 SInt64 m_PathID",
        "1 int m_VelocityIterations", "1 int m_PositionIterations", "1 float m_VelocityThreshold",
        "1 float m_MaxLinearCorrection", "1 float m_MaxAngularCorrection", "1 float m_MaxTranslationSpeed",
        "1 float m_MaxRotationSpeed", "1 float m_BaumgarteScale", "1 float m_BaumgarteTimeOfImpactScale",
        "1 float m_TimeToSleep", "1 float m_LinearSleepTolerance", "1 float m_AngularSleepTolerance",
        "1 float m_DefaultContactOffset", "1 PhysicsJobOptions2D m_JobOptions v2 align", "2 bool useMultithreading",
        "2 bool useConsistencySorting align", "2 int m_InterpolationPosesPerJob", "2 int m_NewContactsPerJob",
        "2 int m_CollideContactsPerJob", "2 int m_ClearFlagsPerJob", "2 int m_ClearBodyForcesPerJob",
        "2 int m_SyncDiscreteFixturesPerJob", "2 int m_SyncContinuousFixturesPerJob",
        "2 int m_FindNearestContactsPerJob", "2 int m_UpdateTriggerContactsPerJob", "2 int m_IslandSolverCostThreshold",
        "2 int m_IslandSolverBodyCostScale", "2 int m_IslandSolverContactCostScale",
        "2 int m_IslandSolverJointCostScale", "2 int m_IslandSolverBodiesPerJob", "2 int m_IslandSolverContactsPerJob",
        "1 bool m_AutoSimulation", "1 bool m_QueriesHitTriggers", "1 bool m_QueriesStartInColliders",
        "1 bool m_CallbacksOnDisable", "1 bool m_ReuseCollisionCallbacks", "1 bool m_AutoSyncTransforms align",
        "1 vector m_LayerCollisionMatrix", "2 Array Array", "3 int size", "3 unsigned int data"};
    EXPECT_EQ(settingsExpected, settingsLines);

    Rigidbody2D* body = Fresh<Rigidbody2D>();
    const std::vector<std::string> bodyExpected = {"0 Rigidbody2D Base v4", "1 PPtr<GameObject> m_GameObject",
        "2 int m_FileID", "2 SInt64 m_PathID", "1 int m_BodyType flags 8", "1 bool m_Simulated",
        "1 bool m_UseFullKinematicContacts", "1 bool m_UseAutoMass align", "1 float m_Mass", "1 float m_LinearDrag",
        "1 float m_AngularDrag", "1 float m_GravityScale", "1 PPtr<PhysicsMaterial2D> m_Material", "2 int m_FileID",
        "2 SInt64 m_PathID", "1 int m_Interpolate", "1 int m_SleepingMode", "1 int m_CollisionDetection",
        "1 int m_Constraints flags 12"};
    EXPECT_EQ(bodyExpected, Describe(*body));

    // The fields that circle and box have in common, in stored order. Each class puts its root
    // line in front and its own fields behind, so a change to the shared part must hold for both.
    const std::vector<std::string> colliderFields = {"1 PPtr<GameObject> m_GameObject", "2 int m_FileID",
        "2 SInt64 m_PathID", "1 UInt8 m_Enabled align", "1 float m_Density", "1 PPtr<PhysicsMaterial2D> m_Material",
        "2 int m_FileID", "2 SInt64 m_PathID", "1 bool m_IsTrigger", "1 bool m_UsedByEffector",
        "1 bool m_UsedByComposite align", "1 Vector2f m_Offset", "2 float x", "2 float y"};
    CircleCollider2D* circle = Fresh<CircleCollider2D>();
    std::vector<std::string> circleExpected = {"0 CircleCollider2D Base v2"};
    circleExpected.insert(circleExpected.end(), colliderFields.begin(), colliderFields.end());
    circleExpected.push_back("1 float m_Radius");
    EXPECT_EQ(circleExpected, Describe(*circle));

    BoxCollider2D* box = Fresh<BoxCollider2D>();
    std::vector<std::string> boxExpected = {"0 BoxCollider2D Base v2"};
    boxExpected.insert(boxExpected.end(), colliderFields.begin(), colliderFields.end());
    // The tiling struct's last bool and m_AutoTiling are each aligned on their own, so these two
    // flags take 4 bytes each instead of sharing one padded group.
    const std::vector<std::string> boxOwn = {"1 SpriteTilingProperty m_SpriteTilingProperty", "2 Vector4f border",
        "3 float x", "3 float y", "3 float z", "3 float w", "2 Vector2f pivot", "3 float x", "3 float y",
        "2 Vector2f oldSize", "3 float x", "3 float y", "2 Vector2f newSize", "3 float x", "3 float y",
        "2 float adaptiveTilingThreshold", "2 int drawMode", "2 bool adaptiveTiling align", "1 bool m_AutoTiling align",
        "1 Vector2f m_Size", "2 float x", "2 float y", "1 float m_EdgeRadius"};
    boxExpected.insert(boxExpected.end(), boxOwn.begin(), boxOwn.end());
    EXPECT_EQ(boxExpected, Describe(*box));

    PhysicsMaterial2D* material = Fresh<PhysicsMaterial2D>();
    // The name is a length followed by chars and then padding, so the two floats after it begin on
    // a 4-byte boundary: an 8-letter name takes 4 + 8 bytes, a 5-letter one 4 + 5 + 3.
    const std::vector<std::string> materialExpected = {"0 PhysicsMaterial2D Base", "1 string m_Name align",
        "2 Array Array align", "3 int size", "3 char data", "1 float friction", "1 float bounciness"};
    EXPECT_EQ(materialExpected, Describe(*material));

    for (Object* o : std::initializer_list<Object*>{settings, body, circle, box, material})
        Object::DestroyObject(o);
}

TEST(Physics2DSerialization, CurrentDataRoundTripsThroughBothReaders)
{
    EnsureEngineStarted();
    StoredRigidbody2D* body = Produce<StoredRigidbody2D>();
    body->bodyType = 1;
    body->mass = 3.5f;
    body->interpolate = 2;
    body->sleepingMode = 0;
    body->constraints = 5;
    body->useAutoMass = true;
    StoredCollider2D* box = Produce<StoredCollider2D>();
    box->box = true;
    // Offset, size and border all hold different numbers, so that two swapped fields or components
    // would change the bytes compared below.
    box->offset = Vector2f(1, -2);
    box->size = Vector2f(3, 4);
    box->edgeRadius = 0.25f;
    box->tiling.drawMode = 2;
    box->tiling.border = Vector4f(1, 2, 3, 4);
    box->autoTiling = true;
    box->isTrigger = true;
    StoredPhysics2DSettings* settings = Produce<StoredPhysics2DSettings>();
    settings->gravity = Vector2f(1, -3);
    settings->velocityIterations = 12;
    settings->jobOptions.useMultithreading = true;
    settings->jobOptions.m_IslandSolverContactsPerJob = 77;
    settings->autoSyncTransforms = true;
    settings->layerCollisionMatrix[5] = 0x12345678u;

    struct Pair
    {
        Object* stored;
        Object* (*make)();
    };
    const Pair pairs[] = {
        {body, [] { return static_cast<Object*>(Fresh<Rigidbody2D>()); }},
        {box, [] { return static_cast<Object*>(Fresh<BoxCollider2D>()); }},
        {settings, [] { return static_cast<Object*>(Fresh<Physics2DSettings>()); }},
    };
    for (const Pair& p : pairs)
    {
        // The running class writes exactly the stored layout back, whichever reader took it in.
        const dynamic_array<uint8_t> storedBytes = WriteObject(*p.stored);
        Object* streamed = p.make();
        ReadStreamed(*p.stored, *streamed);
        EXPECT_EQ(storedBytes, WriteObject(*streamed)) << p.stored->GetClassName();
        // A second fresh object, so that values left by the streamed read cannot hide a fault in
        // the converting one.
        Object* converted = p.make();
        ReadConverting(*p.stored, *converted);
        EXPECT_EQ(storedBytes, WriteObject(*converted)) << p.stored->GetClassName();
        Object::DestroyObject(streamed);
        Object::DestroyObject(converted);
    }
    // Equal bytes show only that reading and writing agree with each other. The getters show that
    // the values also reached the fields that callers ask for.
    Rigidbody2D* read = Fresh<Rigidbody2D>();
    ReadStreamed(*body, *read);
    EXPECT_EQ(1, read->GetBodyType());
    EXPECT_EQ(3.5f, read->GetMass());
    EXPECT_EQ(5, read->GetConstraints());
    Object::DestroyObject(read);
    for (Object* o : std::initializer_list<Object*>{body, box, settings})
        Object::DestroyObject(o);
}

TEST(Physics2DSerialization, OlderSettingsLoadWithTheirRenamesAndTheAutoSyncRule)
{
    EnsureEngineStarted();
    for (const FileFormat& format : kFormats)
    {
        SCOPED_TRACE(testing::Message() << "format " << format.version << (format.bigEndian ? " big-endian" : ""));
        StoredPhysics2DSettings* stored = Produce<StoredPhysics2DSettings>();

        // Version 3 without the field: automatic syncing on.
        stored->version = 3;
        // One stored object serves the three cases in turn, each building on the state the last
        // one left. With the field left out, only the version tells the first two apart: 3 gives
        // true, 4 gives false.
        stored->storesAutoSync = false;
        Physics2DSettings* v3 = Fresh<Physics2DSettings>();
        bool converted = false;
        ReadThroughFile(*stored, 19, *v3, format.version, format.bigEndian, &converted);
        EXPECT_TRUE(converted);
        EXPECT_TRUE(v3->GetAutoSyncTransforms());

        // Version 4 without the field keeps the default.
        stored->version = 4;
        Physics2DSettings* v4 = Fresh<Physics2DSettings>();
        ReadThroughFile(*stored, 19, *v4, format.version, format.bigEndian);
        EXPECT_FALSE(v4->GetAutoSyncTransforms());

        // Former names, with values that the clamps then correct.
        stored->storesAutoSync = true;
        // Still version 4, now with the auto-sync field back and the older names in use. The
        // gravity and the query flags are checked to show that each old name finds its present
        // field.
        stored->formerNames = true;
        stored->queriesHitTriggers = false;
        stored->queriesStartInColliders = false;
        // Out of range on purpose: 5 comes back as 1, and the 0 velocity iterations below also
        // come back as 1, while the gravity passes through unchanged.
        stored->defaultContactOffset = 5.0f;
        stored->gravity = Vector2f(2, -4);
        stored->velocityIterations = 0;
        Physics2DSettings* renamed = Fresh<Physics2DSettings>();
        ReadThroughFile(*stored, 19, *renamed, format.version, format.bigEndian);
        EXPECT_FALSE(renamed->GetQueriesHitTriggers());
        EXPECT_FALSE(renamed->GetQueriesStartInColliders());
        EXPECT_EQ(1.0f, renamed->GetDefaultContactOffset());
        EXPECT_EQ(Vector2f(2, -4), renamed->GetGravity());
        EXPECT_EQ(1, renamed->GetVelocityIterations());

        for (Object* o : std::initializer_list<Object*>{stored, v3, v4, renamed})
            Object::DestroyObject(o);
    }
}

TEST(Physics2DSerialization, OlderBodiesAndCollidersLoadTheirRetypedFields)
{
    EnsureEngineStarted();
    for (const FileFormat& format : kFormats)
    {
        SCOPED_TRACE(testing::Message() << "format " << format.version << (format.bigEndian ? " big-endian" : ""));
        StoredRigidbody2D* stored = Produce<StoredRigidbody2D>();
        // Each row gives stored fields and the result wanted from them. In version 1 a true
        // fixedAngle becomes kFreezeRotation. In both versions a true isKinematic becomes body
        // type 1 and a false one 0. The version 3 rows keep their constraints as stored, so
        // isKinematic with kFreezePositionX gives type 1 and kFreezePositionX.
        const struct
        {
            int version;
            bool isKinematic;
            bool fixedAngle;
            int32_t constraints;
            int32_t wantBodyType;
            int32_t wantConstraints;
        } bodies[] = {
            {1, false, true, 0, 0, kFreezeRotation},
            {1, true, false, 0, 1, 0},
            {3, true, false, kFreezePositionX, 1, kFreezePositionX},
            {3, false, false, kFreezeRotation, 0, kFreezeRotation},
        };
        for (const auto& c : bodies)
        {
            // The rows share one stored object, so each row writes all four of its inputs; a value
            // left from the row before could decide the result.
            stored->version = c.version;
            stored->isKinematic = c.isKinematic;
            stored->fixedAngle = c.fixedAngle;
            stored->constraints = c.constraints;
            stored->mass = 7.0f;
            Rigidbody2D* body = Fresh<Rigidbody2D>();
            ReadThroughFile(*stored, 50, *body, format.version, format.bigEndian);
            EXPECT_EQ(c.wantBodyType, body->GetBodyType()) << "version " << c.version;
            EXPECT_EQ(c.wantConstraints, body->GetConstraints()) << "version " << c.version;
            EXPECT_EQ(7.0f, body->GetMass());
            Object::DestroyObject(body);
        }
        Object::DestroyObject(stored);

        // The first collider version stored the offset as "m_Center".
        StoredCollider2D* collider = Produce<StoredCollider2D>();
        collider->version = 1;
        collider->offset = Vector2f(2, 3);
        collider->radius = 0.75f;
        CircleCollider2D* circle = Fresh<CircleCollider2D>();
        ReadThroughFile(*collider, 58, *circle, format.version, format.bigEndian);
        EXPECT_EQ(Vector2f(2, 3), circle->GetOffset());
        EXPECT_EQ(0.75f, circle->GetRadius());
        // The same stored object switches to the box layout and is still version 1, so its offset
        // (2, 3) is read again, now by the other class.
        collider->box = true;
        collider->size = Vector2f(4, 5);
        BoxCollider2D* box = Fresh<BoxCollider2D>();
        ReadThroughFile(*collider, 61, *box, format.version, format.bigEndian);
        EXPECT_EQ(Vector2f(2, 3), box->GetOffset());
        EXPECT_EQ(Vector2f(4, 5), box->GetSize());
        EXPECT_EQ(0.0f, box->GetEdgeRadius());
        // A stored centre that is not finite gives (0, 0).
        collider->offset = Vector2f(std::numeric_limits<float>::infinity(), 1);
        // Read into the box that already holds (2, 3), so (0, 0) proves that the bad centre was
        // replaced and not merely skipped. The finite 1 in y goes too: one bad component drops the
        // whole vector.
        ReadThroughFile(*collider, 61, *box, format.version, format.bigEndian);
        EXPECT_EQ(Vector2f(0, 0), box->GetOffset());

        // An out-of-range material is clamped on load.
        StoredMaterial2D* storedMaterial = Produce<StoredMaterial2D>();
        // One value below the range and one above it: -1 comes back as 0, and 200000 as 100000.
        storedMaterial->friction = -1.0f;
        storedMaterial->bounciness = 200000.0f;
        PhysicsMaterial2D* material = Fresh<PhysicsMaterial2D>();
        bool converted = true;
        ReadThroughFile(*storedMaterial, 62, *material, format.version, format.bigEndian, &converted);
        EXPECT_EQ(0.0f, material->GetFriction());
        EXPECT_EQ(100000.0f, material->GetBounciness());
        EXPECT_STREQ("material", material->GetName());

        for (Object* o : std::initializer_list<Object*>{collider, circle, box, storedMaterial, material})
            Object::DestroyObject(o);
    }
}
