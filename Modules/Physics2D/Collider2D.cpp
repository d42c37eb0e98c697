/*
 * Keeps a collider's Box2D fixtures in step with its settings, its transform and the rigidbody it
 * belongs to. CreateFixtures picks a body with ComputeBodyTransform, gets shapes from the
 * subclass's GenerateShapes and makes one fixture per shape; DestroyFixtures undoes this and
 * settles the contact records. Recreate runs both and is the common path for changes that fixtures
 * can't absorb in place. The methods share m_Fixtures, whose entries sit on one body, and m_Scene,
 * which AddToManager must set before any fixture can be made.
 */
#include "Modules/Physics2D/Collider2D.h"

#include <climits>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(Collider2D, Behaviour, 53, "", "Physics2D", nullptr, true, false,
    &Collider2D::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

namespace
{
    const char* const kColliderSource = "Modules/Physics2D/Collider2D";
    const float kOffsetEpsilonSquared = 9.9999994e-11f;
    const float kMatrixTolerance = 1e-5f;
    const float kBodyScaleToleranceSquared = 1e-10f;

    // A layer change affects which pairs may collide, not the shapes, so refiltering is enough and
    // no rebuild is done.
    void OnLayersChanged(void* receiver, int32_t, MessageArgument&)
    {
        static_cast<Collider2D*>(receiver)->RefreshFixtures();
    }

    void OnSetPolygon(void* receiver, int32_t, MessageArgument& argument)
    {
        if (const Polygon2D* polygon = argument.GetData<const Polygon2D*>())
            static_cast<Collider2D*>(receiver)->OnSetPolygon2D(*polygon);
    }

    // The rotation about z by angle (radians).
    Quaternionf RotationAboutZ(float angle)
    {
        // Quaternions take half the angle: a quarter turn gives z and w of about 0.707 each.
        return Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle));
    }

    // A non-finite offset is (0, 0); a finite one stays within the engine's range.
    Vector2f ClampOffset(const Vector2f& offset)
    {
        if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
            return Vector2f(0.0f, 0.0f);
        const float m = Collider2D::kMaxOffset;
        return Vector2f(offset.x < -m ? -m : (offset.x > m ? m : offset.x),
            offset.y < -m ? -m : (offset.y > m ? m : offset.y));
    }

    bool MatricesClose(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        // A NaN element counts as a difference, because the negated test fails for it.
        for (int i = 0; i < 16; ++i)
            if (!(std::fabs(a[i] - b[i]) <= kMatrixTolerance))
                return false;
        return true;
    }

    // The scale of the object that carries the body, or (1, 1, 1) when no rigidbody or transform
    // is found for it.
    Vector3f BodyScaleOf(const b2Body* body)
    {
        const Rigidbody2D* rigidbody = GetRigidbody2DOfBody(body);
        const GameObject* go = rigidbody ? rigidbody->GetGameObjectPtr() : nullptr;
        const Transform* transform = go ? go->QueryTransform() : nullptr;
        return transform ? transform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    }
}

// Reads back the pointer that CreateFixtures stores in the fixture's user data; a null fixture
// gives null.
Collider2D* GetCollider2DOfFixture(const b2Fixture* fixture)
{
    return fixture ? reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) : nullptr;
}

void Collider2D::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(TypeOf<Collider2D>(), kOnLayersChanged, &OnLayersChanged, nullptr);
    handler.RegisterMessageCallback(TypeOf<Collider2D>(), kOnSetPolygon2D, &OnSetPolygon, TypeOf<Polygon2D>());
}

Collider2D::Collider2D(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Density(1.0f)
    , m_IsTrigger(false)
    , m_UsedByEffector(false)
    , m_UsedByComposite(false)
    , m_NoShapes(false)
    , m_Fixtures(kMemPhysics2D)
    , m_ColliderToBody(Matrix4x4f::identity)
    , m_BodyScale(0.0f, 0.0f, 0.0f)
    , m_Scene(nullptr)
    , m_FixtureDensity(1.0f)
{
}

// Balances the note made on the first AwakeFromLoad; a collider that never woke was not counted.
Collider2D::~Collider2D()
{
    if (m_Woken)
        PhysicsManager2D::NoteBodyOrColliderGone();
}

void Collider2D::Reset()
{
    Super::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
    m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN needs its own test because the clamp's comparisons would let it through.
    if (std::isnan(m_Density))
        m_Density = 1.0f;
    m_Density = m_Density < 0.0f ? 0.0f : (m_Density > kMaxDensity ? kMaxDensity : m_Density);
    if (!CompositeCapable())
        m_UsedByComposite = false;
    m_Offset = ClampOffset(m_Offset);
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Material, "m_Material");
    TransferBool(transfer, m_IsTrigger, "m_IsTrigger");
    TransferBool(transfer, m_UsedByEffector, "m_UsedByEffector");
    TransferBool(transfer, m_UsedByComposite, "m_UsedByComposite");
    // Pads the stream after the three bools, so the offset starts on an aligned position.
    transfer.Align();
    SerializedVector2f offset(m_Offset);
    transfer.Transfer(offset, "m_Offset");
    if constexpr (TransferFunction::kIsReading)
    {
        m_Offset = offset.Get();
        // The subclasses' first version stored the offset as the centre.
        if (transfer.IsOldVersion(1))
        {
            SerializedVector2f center(m_Offset);
            transfer.Transfer(center, "m_Center");
            // If the old field is absent, the value read from m_Offset stays.
            if (DidReadLastField(transfer))
                m_Offset = ClampOffset(center.Get());
        }
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Collider2D)

float Collider2D::GetDefaultContactOffset()
{
    return GetPhysics2DSolverTuning().defaultContactOffset;
}

// The reference is resolved as a plain Object and then cast with a type check, so one that names
// another kind of object isn't used as a material.
PhysicsMaterial2D* Collider2D::GetMaterial() const
{
    return dynamic_ludex_cast<PhysicsMaterial2D>(
        static_cast<Object*>(PPtr<Object>::FromInstanceID(m_Material.GetInstanceID())));
}

// The first call is noted even if the object is inactive, which keeps the destructor's count
// matched. A mode with any of the low four bits builds the fixtures afresh; mode 0, or 0x10
// without those bits, refreshes them according to the enabled flag. For example, 0x11 takes the
// first branch.
void Collider2D::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (!m_Woken)
    {
        m_Woken = true;
        PhysicsManager2D::NoteBodyOrColliderWoke();
    }
    GameObject* go = m_GameObject;
    if (!go || !go->IsActive())
        return;
    if (awakeMode & 0xF)
    {
        if (!m_Fixtures.empty())
            DestroyFixtures(kDestroyRebuild, true);
        CreateFixtures(nullptr);
    }
    else if (awakeMode == 0 || (awakeMode & 0x10))
    {
        if (GetEnabled())
            Recreate(nullptr);
        else
            DestroyFixtures(kDestroyDisable, true);
    }
}

// The order differs by direction: fixtures are destroyed before the flag is cleared, but the flag
// must be set before CreateFixtures, which returns early on a disabled collider.
void Collider2D::SetEnabled(bool value)
{
    if (value == GetEnabled())
        return;
    if (!value)
    {
        DestroyFixtures(kDestroyDisable, true);
        Behaviour::SetEnabled(false);
        return;
    }
    Behaviour::SetEnabled(true);
    if (m_GameObject && m_GameObject->IsActive())
        CreateFixtures(nullptr);
}

// Mode 0 disables, and other modes drop the contact records. Mode 2 also passes on that no
// callbacks are to be sent. m_Scene is cleared last, since the steps above need it to reach the
// ignored pairs and contacts.
void Collider2D::Deactivate(int32_t deactivateMode)
{
    if (m_Scene)
        m_Scene->RemoveIgnoredPairs(this);
    DestroyFixtures(deactivateMode == 0 ? kDestroyDisable : kDestroyDestroy, deactivateMode != 2);
    Behaviour::Deactivate(deactivateMode);
    if (deactivateMode == 1 || deactivateMode == 2)
        m_Scene = nullptr;
}

void Collider2D::WillDestroyComponent()
{
    Deactivate(1);
    Super::WillDestroyComponent();
}

void Collider2D::WillDestroy()
{
    // Skipped when WillDestroyComponent has already run, as Deactivate(1) leaves neither fixtures
    // nor a scene behind.
    if (!m_Fixtures.empty() || m_Scene)
        Deactivate(1);
    Super::WillDestroy();
}

// Without a manager or game object the scene is null, and ComputeBodyTransform then fails, so no
// fixtures are made.
void Collider2D::AddToManager()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    m_Scene = manager && m_GameObject ? manager->GetPhysicsScene(*m_GameObject) : nullptr;
}

void Collider2D::RemoveFromManager() {}

// Chooses the body in a fixed order: the object's own rigidbody, the nearest ancestor's, then the
// scene's ground body. Inactive objects, rigidbodies without a Box2D body and the excluded one are
// passed over. On failure body is null and colliderToBody is untouched.
bool Collider2D::ComputeBodyTransform(const Rigidbody2D* excluded, b2Body*& body, Matrix4x4f& colliderToBody) const
{
    body = nullptr;
    GameObject* go = m_GameObject;
    Transform* transform = go ? go->QueryTransform() : nullptr;
    if (!m_Scene || !m_Scene->GetWorld() || !transform)
        return false;
    const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();

    Rigidbody2D* own = go->QueryComponent<Rigidbody2D>();
    if (own && own != excluded && go->IsActive() && own->GetBody())
    {
        // Same game object: only scale and the tilts remain.
        body = own->GetBody();
        // The translation is dropped and the z rotation undone because the body already carries
        // both: an object at (5, 3), turned 30 degrees and scaled by 2, leaves just the scale of
        // 2.
        Matrix4x4f rotationOnly = localToWorld;
        rotationOnly.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        Matrix4x4f unrotate;
        QuaternionToMatrix(RotationAboutZ(-ZAngleOfRotation(transform->GetRotation())), unrotate);
        MultiplyMatrices4x4(unrotate, rotationOnly, colliderToBody);
        return true;
    }
    for (Transform* parent = transform->GetParent(); parent; parent = parent->GetParent())
    {
        GameObject* ancestor = parent->GetGameObjectPtr();
        Rigidbody2D* rigidbody = ancestor ? ancestor->QueryComponent<Rigidbody2D>() : nullptr;
        if (!rigidbody || rigidbody == excluded || !ancestor->IsActive() || !rigidbody->GetBody())
            continue;
        body = rigidbody->GetBody();
        Vector3f position;
        Quaternionf rotation;
        parent->GetPositionAndRotation(position, rotation);
        // The inverse holds position and z rotation but no scale, so the ancestor's scale stays in
        // the result and reaches the shapes. With an unrotated body at (10, 0) and the collider at
        // (12, 0), the translation is (2, 0).
        Matrix4x4f worldToBody;
        worldToBody.SetTRInverse(position, RotationAboutZ(ZAngleOfRotation(rotation)));
        MultiplyMatrices4x4(worldToBody, localToWorld, colliderToBody);
        return true;
    }
    // With no rigidbody the world matrix is used as it is, so the shapes are in world coordinates.
    body = m_Scene->GetGroundBody();
    colliderToBody = localToWorld;
    return true;
}

// Returns false when the collider can't be in the world now, yields no shapes or would exceed the
// scene's shape bound. Recreate relies on that result to drop stale contact records.
bool Collider2D::CreateFixtures(const Rigidbody2D* excluded)
{
    PhysicsManager2D::NoteWorldContentMade();
    m_NoShapes = false;
    GameObject* go = m_GameObject;
    if (!go || !go->IsActive() || !GetEnabled() || !IsAddedToManagers())
        return false;
    if (!m_Fixtures.empty())
        DestroyFixtures(kDestroyRebuild, false);
    b2Body* body = nullptr;
    Matrix4x4f colliderToBody;
    if (!ComputeBodyTransform(excluded, body, colliderToBody))
        return false;
    // Stored before the shapes are generated, so that after a failed attempt
    // RecreateIfTransformChanged has something to compare with and doesn't retry until the
    // transform changes.
    m_ColliderToBody = colliderToBody;
    m_BodyScale = BodyScaleOf(body);

    Collider2DShapeList shapes(kMemTempAlloc);
    if (!GenerateShapes(shapes, colliderToBody))
        return false;
    const int shapeCount = shapes.size() < size_t(INT_MAX) ? int(shapes.size()) : INT_MAX;
    // The shapes are counted against the scene before any fixture exists, so a refusal leaves
    // nothing to roll back.
    if (shapeCount > 0 && !m_Scene->AddColliderShapes(shapeCount))
    {
        ReportShapeBound(shapeCount);
        return false;
    }
    // Remembers which scene was charged, so DestroyFixturesOnBody returns the count to that one
    // even if m_Scene has changed since.
    m_ShapesScene = shapeCount > 0 ? m_Scene : nullptr;

    float friction = 0.0f, bounciness = 0.0f;
    GetMaterialValues(friction, bounciness);
    Rigidbody2D* rigidbody = GetRigidbody2DOfBody(body);
    // The collider's own density matters just for a dynamic body that computes its mass; otherwise
    // 1 is recorded.
    m_FixtureDensity = rigidbody && rigidbody->GetUseAutoMass() && rigidbody->GetBodyType() == kRigidbodyType2DDynamic
        ? m_Density
        : 1.0f;

    b2FixtureDef def;
    def.friction = friction;
    def.restitution = bounciness;
    def.restitutionThreshold = GetPhysics2DSolverTuning().velocityThreshold;
    // Box2D's own mass update is kept out (zero density): the body's mass is the engine's.
    def.density = 0.0f;
    def.isSensor = m_IsTrigger;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    // Each fixture gets the same category, a full mask and no group, so these bits never reject a
    // pair among them.
    def.filter.categoryBits = 0x0001;
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
    for (const Collider2DShape& shape : shapes)
    {
        // Box2D clones the shape, so the temporary list may be freed when this method returns.
        def.shape = &shape.Get();
        m_Fixtures.push_back(body->CreateFixture(&def));
    }
    // Runs once after the loop, when the whole set of fixtures is on the body.
    if (rigidbody)
        rigidbody->UpdateMassData();
    return true;
}

void Collider2D::DestroyFixturesOnBody()
{
    if (m_Fixtures.empty())
        return;
    // Taken first, because the fixtures that lead to the body are gone after the loop.
    b2Body* body = m_Fixtures[0]->GetBody();
    for (size_t i = m_Fixtures.size(); i-- > 0;)
        body->DestroyFixture(m_Fixtures[i]);
    PhysicsScene2D* scene = m_ShapesScene ? m_ShapesScene : m_Scene;
    // One fixture was made per shape, so the fixture count is the number that was charged.
    if (m_ShapesScene)
        m_ShapesScene->RemoveColliderShapes(int(m_Fixtures.size()));
    m_ShapesScene = nullptr;
    // Cleared before the mass update, so code reached from there finds no pointers to destroyed
    // fixtures.
    m_Fixtures.clear();
    if (Rigidbody2D* rigidbody = GetRigidbody2DOfBody(body))
        rigidbody->UpdateMassData();
    // Outside play the world's contacts are dropped, as after a joint goes.
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager && scene)
        manager->FlushWorldContacts(scene->GetHandle());
}

void Collider2D::ReportShapeBound(int shapeCount) const
{
    // The scene hands out the right to report, which stops many refused colliders from flooding
    // the log.
    if (!m_Scene->TakeShapeBoundReport())
        return;
    const GameObject* go = m_GameObject;
    LogFormattedWithMode(kLogModeError, kColliderSource, __LINE__, GetInstanceID(),
        "%s on '%s' is not added: its 2D physics world holds %d collider shapes and takes at most %d, and the "
        "collider has %d. Colliders past the bound are left out; this is reported once until shapes are removed.",
        GetType()->GetName(), go ? go->GetName() : "", m_Scene->GetColliderShapeCount(),
        PhysicsScene2D::kMaxColliderShapes, shapeCount);
}

// A rebuild keeps the contact records and has them rechecked while the old fixtures still exist. A
// disable processes the contacts if the settings ask for callbacks on disable. The remaining
// modes, destroy and move, remove the records. The contact step for these runs even when there are
// no fixtures.
void Collider2D::DestroyFixtures(int32_t mode, bool sendCallbacks)
{
    PhysicsContacts2D* contacts = m_Scene ? m_Scene->GetContacts() : nullptr;
    if (!m_Fixtures.empty())
    {
        if (mode == kDestroyRebuild && contacts)
            contacts->RecheckColliderContacts(*this);
        DestroyFixturesOnBody();
    }
    if (mode != kDestroyRebuild && contacts)
    {
        if (mode == kDestroyDisable)
        {
            const Physics2DSettings* settings = GetPhysics2DSettings();
            if (settings && settings->GetCallbacksOnDisable())
                contacts->ProcessContacts(this, sendCallbacks);
        }
        else
            contacts->RemoveColliderContacts(*this);
    }
    m_NoShapes = false;
    m_ColliderToBody = Matrix4x4f::identity;
}

// Touching bodies are woken first, since the contact list is reached through the fixtures about to
// go. A non-null excluded rigidbody means the collider is leaving it: the old contacts are dropped
// and CreateFixtures passes that body over.
void Collider2D::Recreate(const Rigidbody2D* excluded)
{
    WakeContactBodies();
    DestroyFixtures(excluded ? kDestroyMove : kDestroyRebuild, true);
    if (!CreateFixtures(excluded) && m_Scene && m_Scene->GetContacts())
        m_Scene->GetContacts()->RemoveColliderContacts(*this);
    if (Rigidbody2D* rigidbody = GetAttachedRigidbody(false))
        rigidbody->SetSleeping(false);
}

// Rebuilds when the body, its scale or the relative matrix has changed, so a collider that moves
// along with its body keeps its fixtures. Before the first build m_BodyScale is (0, 0, 0), so a
// unit scale differs by a squared length of 3 and forces a rebuild.
void Collider2D::RecreateIfTransformChanged()
{
    b2Body* body = nullptr;
    Matrix4x4f colliderToBody;
    if (!ComputeBodyTransform(nullptr, body, colliderToBody))
        return;
    const Vector3f scale = BodyScaleOf(body);
    const Vector3f d = scale - m_BodyScale;
    // Without fixtures GetBody is null, so comparing bodies would always report a change.
    const bool sameBody = m_Fixtures.empty() || body == GetBody();
    if (sameBody && Dot(d, d) <= kBodyScaleToleranceSquared && MatricesClose(colliderToBody, m_ColliderToBody))
        return;
    Recreate(nullptr);
}

// With fixtures, the body they sit on decides, and the result can be null even if a search was
// asked for. Without them, searchHierarchy allows a walk from the object up through its parents.
Rigidbody2D* Collider2D::GetAttachedRigidbody(bool searchHierarchy) const
{
    if (!m_Fixtures.empty())
        return GetRigidbody2DOfBody(m_Fixtures[0]->GetBody());
    if (!searchHierarchy || !m_GameObject)
        return nullptr;
    if (Rigidbody2D* own = m_GameObject->QueryComponent<Rigidbody2D>())
        return own;
    Transform* transform = m_GameObject->QueryTransform();
    for (Transform* parent = transform ? transform->GetParent() : nullptr; parent; parent = parent->GetParent())
    {
        GameObject* go = parent->GetGameObjectPtr();
        if (Rigidbody2D* body = go ? go->QueryComponent<Rigidbody2D>() : nullptr)
            return body;
    }
    return nullptr;
}

// The first material found wins: the collider's own, the rigidbody's, the project default, then
// the built-in constants. The hierarchy search matters in CreateFixtures, which calls this before
// any fixture exists.
void Collider2D::GetMaterialValues(float& friction, float& bounciness) const
{
    const PhysicsMaterial2D* material = GetMaterial();
    if (!material)
        if (const Rigidbody2D* body = GetAttachedRigidbody(true))
            material = body->GetMaterial();
    if (!material)
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            material = dynamic_ludex_cast<PhysicsMaterial2D>(
                static_cast<Object*>(PPtr<Object>::FromInstanceID(settings->GetDefaultMaterial().GetInstanceID())));
    friction = material ? material->GetFriction() : PhysicsMaterial2D::kDefaultFriction;
    bounciness = material ? material->GetBounciness() : PhysicsMaterial2D::kDefaultBounciness;
}

void Collider2D::ApplyMaterial()
{
    if (m_Fixtures.empty())
        return;
    float friction = 0.0f, bounciness = 0.0f;
    GetMaterialValues(friction, bounciness);
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
    // Existing contacts hold friction and restitution mixed earlier, so they must be refreshed as
    // well.
    RefreshFixtures();
}

void Collider2D::RefreshFixtures()
{
    if (m_Fixtures.empty())
        return;
    // Refilter makes Box2D check the existing contacts again under the current collision rules.
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    b2Body* body = m_Fixtures[0]->GetBody();
    body->SetAwake(body->GetType() != b2_staticBody);
    // The list belongs to the body, so contacts of its other colliders are remixed too; their
    // fixture values are unchanged, so the result still fits them.
    for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        const b2Fixture* a = contact->GetFixtureA();
        const b2Fixture* b = contact->GetFixtureB();
        contact->SetFriction(MixFriction2D(a->GetFriction(), b->GetFriction()));
        contact->SetRestitution(MixBounciness2D(a->GetRestitution(), b->GetRestitution()));
    }
}

void Collider2D::ReattachAfterHierarchyChange()
{
    if (!m_GameObject)
        return;
    Rigidbody2D* current = GetAttachedRigidbody(false);
    Rigidbody2D* wanted = FindAttachedRigidbody2D(*m_GameObject, nullptr);
    // The current rigidbody is passed as the excluded one, so the rebuild can't choose it again.
    // When it is null, this is a plain rebuild.
    if (current != wanted)
        Recreate(current);
}

void Collider2D::AttachToRigidbody(Rigidbody2D&)
{
    if (!GetEnabled())
        return;
    // Removed here because Recreate(nullptr) destroys in rebuild mode, which would keep the
    // records from the former body.
    if (m_Scene && m_Scene->GetContacts())
        m_Scene->GetContacts()->RemoveColliderContacts(*this);
    Recreate(nullptr);
}

void Collider2D::WakeContactBodies()
{
    b2Body* body = GetBody();
    if (!body)
        return;
    const PhysicsContacts2D* contacts = m_Scene ? m_Scene->GetContacts() : nullptr;
    // Walks the contacts of the whole body, not just those of this collider.
    for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
    {
        // A contact held disabled wakes nobody.
        if (contacts && contacts->IsContactKeptDisabled(edge->contact))
            continue;
        edge->contact->GetFixtureA()->GetBody()->SetAwake(true);
        edge->contact->GetFixtureB()->GetBody()->SetAwake(true);
    }
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    // Pending transform changes are applied first, so the test runs against up-to-date fixtures. A
    // collider without fixtures contains no point.
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
    for (const b2Fixture* fixture : m_Fixtures)
        if (fixture->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    return false;
}

b2Body* Collider2D::GetBody() const
{
    return m_Fixtures.empty() ? nullptr : m_Fixtures[0]->GetBody();
}

void Collider2D::SetOffset(const Vector2f& value)
{
    // Clamped before comparing, so a value beyond the limit causes no rebuild when the offset is
    // already at that limit.
    const Vector2f offset = ClampOffset(value);
    const Vector2f d = offset - m_Offset;
    if (Dot(d, d) <= kOffsetEpsilonSquared)
        return;
    m_Offset = offset;
    Recreate(nullptr);
}

void Collider2D::SetIsTrigger(bool value)
{
    if (value == m_IsTrigger)
        return;
    m_IsTrigger = value;
    // The sensor flag is given to Box2D in CreateFixtures, so a change goes through a rebuild.
    Recreate(nullptr);
}

// Just forgets the pointers: a destroyed Box2D world has already freed its bodies and fixtures, so
// DestroyFixture must not be called on them.
void Collider2D::DetachFromDestroyedWorld()
{
    m_Fixtures.clear();
    m_ShapesScene = nullptr;
    m_Scene = nullptr;
    m_ColliderToBody = Matrix4x4f::identity;
}
