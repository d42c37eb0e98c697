#include "Modules/Physics2D/PhysicsContacts2D.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world_callbacks.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // The execution restriction that turns an immediate component destruction into an error.
    const uint32_t kContactsForbidImmediateDestroy = 1u;

    // A contact's pair order: fixture A first unless fixture B's collider has the lower ID.
    struct OrderedContact2D
    {
        Collider2D* colliders[2];
        b2Fixture* fixtures[2];
        int32_t childIndices[2];
        bool swapped;
    };

    bool OrderContact2D(b2Contact* contact, OrderedContact2D& out)
    {
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        Collider2D* ca = GetCollider2DOfFixture(a);
        Collider2D* cb = GetCollider2DOfFixture(b);
        if (!ca || !cb)
            return false;
        out.swapped = cb->GetInstanceID() < ca->GetInstanceID();
        const int first = out.swapped ? 1 : 0;
        Collider2D* colliders[2] = {ca, cb};
        b2Fixture* fixtures[2] = {a, b};
        const int32_t children[2] = {contact->GetChildIndexA(), contact->GetChildIndexB()};
        for (int i = 0; i < 2; ++i)
        {
            out.colliders[i] = colliders[i ^ first];
            out.fixtures[i] = fixtures[i ^ first];
            out.childIndices[i] = children[i ^ first];
        }
        return true;
    }

    bool PairNames(const PhysicsContactPair2D& pair, const Collider2D* collider)
    {
        return pair.colliders[0] == collider || pair.colliders[1] == collider;
    }

    bool IsBodyAsleep(const Rigidbody2D* rigidbody)
    {
        const b2Body* body = rigidbody->GetBody();
        return !body || !body->IsAwake();
    }

    // Every rigid body of the pair (where present) sleeps.
    bool PairBodiesAsleep(const PhysicsContactPair2D& pair)
    {
        for (const Rigidbody2D* rigidbody : pair.rigidbodies)
            if (rigidbody && !IsBodyAsleep(rigidbody))
                return false;
        return true;
    }

    // A rigid body on its collider's own game object is not told a second time.
    Rigidbody2D* MessageBody(Collider2D* collider, Rigidbody2D* rigidbody)
    {
        if (!rigidbody || !collider)
            return rigidbody;
        return rigidbody->GetGameObjectPtr() == collider->GetGameObjectPtr() ? nullptr : rigidbody;
    }

    const MessageIdentifier& TriggerMessageFor(ContactPairState2D state)
    {
        if (state == kContactPairEnter || state == kContactPairEnterExit)
            return kOnTriggerEnter2D;
        return state == kContactPairExit ? kOnTriggerExit2D : kOnTriggerStay2D;
    }

    const MessageIdentifier& CollisionMessageFor(ContactPairState2D state)
    {
        if (state == kContactPairEnter || state == kContactPairEnterExit)
            return kOnCollisionEnter2D;
        return state == kContactPairExit ? kOnCollisionExit2D : kOnCollisionStay2D;
    }

    void CopyPairRecord(PhysicsContactPair2D& to, const PhysicsContactPair2D& from)
    {
        int32_t count = from.entryCount;
        if (count < 0)
            count = 0;
        if (count > PhysicsContactPair2D::kMaxEntries)
            count = PhysicsContactPair2D::kMaxEntries;
        std::memcpy(static_cast<void*>(to.entries), from.entries, sizeof(PhysicsContactEntry2D) * size_t(count));
        to.entryCount = from.entryCount;
        to.state = from.state;
        to.liveContactCount = from.liveContactCount;
        to.colliders[0] = from.colliders[0];
        to.colliders[1] = from.colliders[1];
        to.rigidbodies[0] = from.rigidbodies[0];
        to.rigidbodies[1] = from.rigidbodies[1];
        to.receiver = from.receiver;
        to.enabled = from.enabled;
        to.triggerPair = from.triggerPair;
        to.recheck = from.recheck;
        to.swapped = from.swapped;
    }

    void SendToGameObject(Component* component, const MessageIdentifier& message, MessageArgument argument)
    {
        GameObject* go = component ? component->GetGameObjectPtr() : nullptr;
        if (go)
            go->SendMessageAny(message, argument);
    }

    // Whether a game object's components take one of the messages, from the object's message mask
    // (native handlers and script methods); a message outside the mask makes every receiver a taker.
    struct ContactMessageSet2D
    {
        uint32_t maskBits;
        bool everyone;
    };

    ContactMessageSet2D MessageSetFor(bool trigger)
    {
        const MessageIdentifier* trigger3[3] = {&kOnTriggerEnter2D, &kOnTriggerStay2D, &kOnTriggerExit2D};
        const MessageIdentifier* collision3[3] = {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D};
        ContactMessageSet2D set{0u, false};
        for (const MessageIdentifier* id : trigger ? trigger3 : collision3)
        {
            set.maskBits |= 1u << (uint32_t(id->messageID) % 32u);
            set.everyone = set.everyone || !id->HasOption(MessageIdentifier::kMessageInComponentMask);
        }
        return set;
    }

    bool ReceiverTakes(const Component* component, const ContactMessageSet2D& set)
    {
        const GameObject* go = component ? component->GetGameObjectPtr() : nullptr;
        return go && (go->GetSupportedMessages() & set.maskBits) != 0;
    }

    // Whether any receiver of the pair's messages takes them.
    bool PairIsListened(const PhysicsContactPair2D& pair)
    {
        const ContactMessageSet2D set = MessageSetFor(pair.triggerPair);
        if (set.everyone)
            return true;
        for (int i = 0; i < 2; ++i)
            if (ReceiverTakes(pair.colliders[i], set) || ReceiverTakes(pair.rigidbodies[i], set))
                return true;
        return false;
    }

    // The entries' points, normal and separations from the contacts' manifolds, the relative
    // velocities of the bodies now and the impulses Box2D kept for warm starting.
    void RefreshEntries(PhysicsContactPair2D& pair)
    {
        const float sign = pair.swapped ? 1.0f : -1.0f;
        for (int32_t e = 0; e < pair.entryCount && e < PhysicsContactPair2D::kMaxEntries; ++e)
        {
            PhysicsContactEntry2D& entry = pair.entries[e];
            b2Contact* contact = entry.contact;
            if (!contact)
                continue;
            b2WorldManifold world;
            contact->GetWorldManifold(&world);
            const b2Manifold* manifold = contact->GetManifold();
            const int32_t count = manifold->pointCount < 2 ? manifold->pointCount : 2;
            entry.normal = Vector2f(sign * world.normal.x, sign * world.normal.y);
            entry.pointCount = count;
            const b2Body* a = entry.fixtures[0]->GetBody();
            const b2Body* b = entry.fixtures[1]->GetBody();
            for (int32_t i = 0; i < count; ++i)
            {
                const b2Vec2& p = world.points[i];
                entry.points[i] = Vector2f(p.x, p.y);
                entry.separations[i] = world.separations[i];
                const b2Vec2 va = a->GetLinearVelocity() + b2Cross(a->GetAngularVelocity(), p - a->GetWorldCenter());
                const b2Vec2 vb = b->GetLinearVelocity() + b2Cross(b->GetAngularVelocity(), p - b->GetWorldCenter());
                entry.relativeVelocities[i] = Vector2f(vb.x - va.x, vb.y - va.y);
                entry.normalImpulses[i] = manifold->points[i].normalImpulse;
                entry.tangentImpulses[i] = manifold->points[i].tangentImpulse;
            }
        }
    }

    struct ContactJobData2D
    {
        PhysicsContacts2D* contacts;
        ContactProcessingRange2D* outputs;
        JobRange ranges[kMaxJobRanges];
        bool send;
    };

    void ProcessContactRangeJob(void* data, unsigned rangeIndex)
    {
        ContactJobData2D& job = *static_cast<ContactJobData2D*>(data);
        const JobRange& range = job.ranges[rangeIndex];
        job.contacts->ProcessRange(size_t(range.start), size_t(range.start + range.count), job.outputs[rangeIndex],
            job.send);
    }
}

uint32_t HashContactPairKey2D(int32_t firstInstanceID, int32_t secondInstanceID)
{
    const uint32_t a = uint32_t(firstInstanceID);
    const uint32_t b = uint32_t(secondInstanceID);
    const uint32_t h1 = a + (a << 12) + 0x7ED55D16u;
    const uint32_t h2 = (h1 ^ b) ^ (h1 >> 19) ^ 0xC761C23Cu;
    const uint32_t h3 = 33u * h2;
    return (h3 + 0xE9F8CC1Du) ^ ((h3 + 0x165667B1u) << 9);
}

uint32_t PhysicsContactPairKeyHash2D::operator()(const PhysicsContactPairKey2D& key) const
{
    return HashContactPairKey2D(key.first->GetInstanceID(), key.second->GetInstanceID());
}

ContactSnapshotArena2D::~ContactSnapshotArena2D()
{
    for (PhysicsContactPair2D* chunk : m_Chunks)
        LUDEX_FREE(kMemPhysics2D, chunk);
}

PhysicsContactPair2D* ContactSnapshotArena2D::Snapshot(const PhysicsContactPair2D& pair)
{
    const size_t chunk = m_Used / kChunkRecords;
    if (chunk == m_Chunks.size())
        m_Chunks.push_back(static_cast<PhysicsContactPair2D*>(
            LUDEX_MALLOC_ALIGNED(kMemPhysics2D, sizeof(PhysicsContactPair2D) * kChunkRecords, 16)));
    PhysicsContactPair2D* record = m_Chunks[chunk] + (m_Used % kChunkRecords);
    ++m_Used;
    // The record is plain data: its used entries and fields are written, the rest is never read.
    CopyPairRecord(*record, pair);
    return record;
}

PhysicsContacts2D::PhysicsContacts2D(PhysicsScene2D& scene)
    : m_Scene(scene)
    , m_StepCount(0)
    , m_PairIndex(kMemPhysics2D)
    , m_Pairs(kMemPhysics2D)
    , m_PairPool(nullptr)
    , m_Links(kMemPhysics2D)
    , m_ChangedPairs(kMemPhysics2D)
    , m_ListenedStep(0)
    , m_QuietGeneration(0)
    , m_StepGeneration(0)
    , m_Quiet(false)
    , m_AnyDisabled(false)
    , m_RangesInUse(false)
    , m_ParallelOverride(-1)
{
}

PhysicsContacts2D::~PhysicsContacts2D()
{
    for (PhysicsContactPair2D* pair : m_Pairs)
        pair->~PhysicsContactPair2D();
    m_Pairs.clear();
    m_PairIndex.clear();
    m_Links.clear();
    if (m_PairPool)
        LUDEX_DELETE(m_PairPool, kMemPhysics2D);
}

PhysicsContactPair2D* PhysicsContacts2D::FindPair(Collider2D* a, Collider2D* b) const
{
    if (!a || !b)
        return nullptr;
    const bool aFirst = a->GetInstanceID() < b->GetInstanceID() || (a->GetInstanceID() == b->GetInstanceID() && a < b);
    PhysicsContactPairKey2D key{aFirst ? a : b, aFirst ? b : a};
    auto it = m_PairIndex.find(key);
    if (it == m_PairIndex.end())
    {
        std::swap(key.first, key.second);
        it = m_PairIndex.find(key);
    }
    return it == m_PairIndex.end() ? nullptr : m_Pairs[it->second];
}

bool PhysicsContacts2D::GetContactLink(const b2Contact* contact, int32_t& entryIndex, PhysicsContactPair2D*& pair) const
{
    auto it = m_Links.find(contact);
    if (it == m_Links.end())
        return false;
    entryIndex = it->second.entryIndex;
    pair = it->second.pair;
    return true;
}

PhysicsContactPair2D* PhysicsContacts2D::CreatePair(const PhysicsContactPairKey2D& key)
{
    if (!m_PairPool)
        m_PairPool = LUDEX_NEW(PairPool, kMemPhysics2D)(kMemPhysics2D);
    PhysicsContactPair2D* pair = new (m_PairPool->Alloc()) PhysicsContactPair2D();
    pair->colliders[0] = key.first;
    pair->colliders[1] = key.second;
    m_PairIndex.insert(key, uint32_t(m_Pairs.size()));
    m_Pairs.push_back(pair);
    return pair;
}

void PhysicsContacts2D::RemovePair(PhysicsContactPair2D* pair)
{
    const PhysicsContactPairKey2D key{pair->colliders[0], pair->colliders[1]};
    auto it = m_PairIndex.find(key);
    if (it != m_PairIndex.end())
    {
        const uint32_t slot = it->second;
        m_PairIndex.erase(it);
        const uint32_t last = uint32_t(m_Pairs.size() - 1);
        if (slot != last)
        {
            PhysicsContactPair2D* moved = m_Pairs[last];
            m_Pairs[slot] = moved;
            auto movedIt = m_PairIndex.find(PhysicsContactPairKey2D{moved->colliders[0], moved->colliders[1]});
            if (movedIt != m_PairIndex.end())
                movedIt->second = slot;
        }
        m_Pairs.pop_back();
    }
    if (pair->changeQueued)
        for (size_t i = 0; i < m_ChangedPairs.size(); ++i)
            if (m_ChangedPairs[i] == pair)
            {
                m_ChangedPairs[i] = m_ChangedPairs.back();
                m_ChangedPairs.pop_back();
                break;
            }
    pair->~PhysicsContactPair2D();
    m_PairPool->Free(pair);
}

void PhysicsContacts2D::FillEntry(PhysicsContactPair2D& pair, int32_t index, b2Contact* contact, bool enabled)
{
    OrderedContact2D ordered;
    OrderContact2D(contact, ordered);
    PhysicsContactEntry2D& entry = pair.entries[index];
    entry = PhysicsContactEntry2D();
    entry.enabled = enabled;
    entry.contact = contact;
    entry.fixtures[0] = ordered.fixtures[0];
    entry.fixtures[1] = ordered.fixtures[1];
    entry.childIndices[0] = ordered.childIndices[0];
    entry.childIndices[1] = ordered.childIndices[1];
    entry.stepStamp = 0;
    entry.pointCount = 0;
}

void PhysicsContacts2D::QueueChange(PhysicsContactPair2D& pair)
{
    if (pair.changeQueued)
        return;
    pair.changeQueued = true;
    m_ChangedPairs.push_back(&pair);
}

void PhysicsContacts2D::ClearChangeQueue()
{
    for (PhysicsContactPair2D* pair : m_ChangedPairs)
        pair->changeQueued = false;
    m_ChangedPairs.clear();
}

bool PhysicsContacts2D::IsListened(PhysicsContactPair2D& pair)
{
    const uint32_t generation = GetMessageHandler().GetReceiverGeneration();
    if (!pair.listenKnown || pair.listenGeneration != generation || pair.listenTrigger != pair.triggerPair)
    {
        pair.listened = PairIsListened(pair);
        pair.listenTrigger = pair.triggerPair;
        pair.listenGeneration = generation;
        pair.listenKnown = true;
    }
    return pair.listened;
}

void PhysicsContacts2D::BeginContact(b2Contact* contact)
{
    OrderedContact2D ordered;
    if (!contact || !OrderContact2D(contact, ordered))
        return;
    ContactLink& link = m_Links[contact];
    if (link.keepDisabled)
        contact->SetEnabled(false);
    const bool enabled = contact->IsEnabled();
    m_AnyDisabled = m_AnyDisabled || !enabled;
    const bool trigger = ordered.fixtures[0]->IsSensor() || ordered.fixtures[1]->IsSensor();

    const PhysicsContactPairKey2D key{ordered.colliders[0], ordered.colliders[1]};
    auto it = m_PairIndex.find(key);
    if (it == m_PairIndex.end())
    {
        PhysicsContactPair2D& pair = *CreatePair(key);
        pair.enabled = enabled;
        pair.swapped = ordered.swapped;
        pair.triggerPair = trigger;
        pair.rigidbodies[0] = GetRigidbody2DOfBody(ordered.fixtures[0]->GetBody());
        pair.rigidbodies[1] = GetRigidbody2DOfBody(ordered.fixtures[1]->GetBody());
        pair.recheck = false;
        pair.receiver = nullptr;
        pair.listenKnown = false;
        pair.entriesCurrent = false;
        pair.entryCount = 0;
        pair.state = kContactPairEnter;
        pair.liveContactCount = 1;
        link.pair = &pair;
        link.entryIndex = kNoEntry;
        if (!trigger)
        {
            FillEntry(pair, 0, contact, enabled);
            link.entryIndex = 0;
            pair.entryCount = 1;
        }
        QueueChange(pair);
        m_Quiet = m_Quiet && !IsListened(pair);
        return;
    }

    PhysicsContactPair2D& pair = *m_Pairs[it->second];
    if (trigger)
    {
        pair.triggerPair = true;
        ++pair.liveContactCount;
        link.entryIndex = kNoEntry;
    }
    else if (pair.entryCount >= PhysicsContactPair2D::kMaxEntries)
    {
        link.entryIndex = kPairFull;
        link.pair = nullptr;
        return;
    }
    else
    {
        pair.triggerPair = false;
        ++pair.liveContactCount;
        FillEntry(pair, pair.entryCount, contact, enabled);
        link.entryIndex = pair.entryCount++;
    }
    link.pair = &pair;
    QueueChange(pair);
    if (!pair.recheck)
    {
        pair.enabled = enabled;
        if (pair.state == kContactPairEnterExit)
            pair.state = kContactPairEnter;
        else if (pair.state == kContactPairExit)
            pair.state = kContactPairStay;
    }
    else
    {
        link.keepDisabled = !pair.enabled;
        contact->SetEnabled(pair.enabled);
        m_AnyDisabled = m_AnyDisabled || link.keepDisabled;
    }
    // A sensor contact can turn the pair into a trigger pair, which other receivers may take.
    m_Quiet = m_Quiet && !IsListened(pair);
}

void PhysicsContacts2D::EndContact(b2Contact* contact)
{
    if (!contact)
        return;
    contact->SetEnabled(true);
    auto it = m_Links.find(contact);
    if (it == m_Links.end())
        return;
    const ContactLink link = it->second;
    m_Links.erase(it);
    if (link.entryIndex == kPairFull || !link.pair)
        return;
    PhysicsContactPair2D& pair = *link.pair;
    QueueChange(pair);
    --pair.liveContactCount;
    if (!pair.triggerPair && link.entryIndex >= 0 && link.entryIndex < pair.entryCount)
    {
        if (pair.state == kContactPairEnter || pair.state == kContactPairEnterExit)
            pair.entries[link.entryIndex].contact = nullptr;
        else
        {
            const int32_t last = pair.entryCount - 1;
            if (link.entryIndex != last)
            {
                pair.entries[link.entryIndex] = pair.entries[last];
                if (b2Contact* moved = pair.entries[link.entryIndex].contact)
                {
                    auto movedIt = m_Links.find(moved);
                    if (movedIt != m_Links.end())
                        movedIt->second.entryIndex = link.entryIndex;
                }
            }
            --pair.entryCount;
        }
    }
    if (pair.liveContactCount < 1 && !pair.recheck)
    {
        if (pair.state == kContactPairEnter)
            pair.state = kContactPairEnterExit;
        else if (pair.state == kContactPairStay)
            pair.state = kContactPairExit;
    }
}

void PhysicsContacts2D::IncrementStep()
{
    ++m_StepCount;
    m_StepGeneration = GetMessageHandler().GetReceiverGeneration();
}

void PhysicsContacts2D::PreSolve(b2Contact* contact)
{
    if (PreSolveRecordsNothing())
        return;
    auto it = m_Links.find(contact);
    if (it == m_Links.end() || it->second.entryIndex == kPairFull || !it->second.pair)
        return;
    if (it->second.keepDisabled)
        contact->SetEnabled(false);
    PhysicsContactPair2D& pair = *it->second.pair;
    pair.enabled = contact->IsEnabled();
    m_AnyDisabled = m_AnyDisabled || !pair.enabled;
    const int32_t index = it->second.entryIndex;
    if (index < 0 || index >= pair.entryCount)
        return;
    pair.entriesCurrent = IsListened(pair);
    if (!pair.entriesCurrent)
        return;
    m_ListenedStep = m_StepCount;
    PhysicsContactEntry2D& entry = pair.entries[index];
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    const int32_t count = contact->GetManifold()->pointCount;
    const float sign = pair.swapped ? 1.0f : -1.0f;
    entry.normal = Vector2f(sign * world.normal.x, sign * world.normal.y);
    entry.pointCount = count;
    for (int32_t i = 0; i < count && i < 2; ++i)
    {
        entry.points[i] = Vector2f(world.points[i].x, world.points[i].y);
        entry.separations[i] = world.separations[i];
    }
    if (entry.stepStamp != m_StepCount)
    {
        const b2Body* a = entry.fixtures[0]->GetBody();
        const b2Body* b = entry.fixtures[1]->GetBody();
        for (int32_t i = 0; i < count && i < 2; ++i)
        {
            const b2Vec2& p = world.points[i];
            const b2Vec2 va = a->GetLinearVelocity() + b2Cross(a->GetAngularVelocity(), p - a->GetWorldCenter());
            const b2Vec2 vb = b->GetLinearVelocity() + b2Cross(b->GetAngularVelocity(), p - b->GetWorldCenter());
            entry.relativeVelocities[i] = Vector2f(vb.x - va.x, vb.y - va.y);
            entry.normalImpulses[i] = 0.0f;
            entry.tangentImpulses[i] = 0.0f;
        }
        entry.stepStamp = m_StepCount;
    }
}

void PhysicsContacts2D::PostSolve(b2Contact* contact, const b2ContactImpulse* impulses)
{
    if (PostSolveRecordsNothing())
        return;
    auto it = m_Links.find(contact);
    if (it == m_Links.end() || it->second.entryIndex < 0 || !it->second.pair)
        return;
    PhysicsContactPair2D& pair = *it->second.pair;
    const int32_t index = it->second.entryIndex;
    if (index >= pair.entryCount || !pair.entriesCurrent)
        return;
    PhysicsContactEntry2D& entry = pair.entries[index];
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    const int32_t count = contact->GetManifold()->pointCount;
    const float sign = pair.swapped ? 1.0f : -1.0f;
    entry.normal = Vector2f(sign * world.normal.x, sign * world.normal.y);
    entry.pointCount = count;
    if (!impulses)
        return;
    for (int32_t i = 0; i < count && i < 2 && i < impulses->count; ++i)
    {
        entry.normalImpulses[i] += impulses->normalImpulses[i];
        entry.tangentImpulses[i] += impulses->tangentImpulses[i];
    }
}

void PhysicsContacts2D::RecheckColliderContacts(Collider2D& collider)
{
    for (PhysicsContactPair2D* pair : m_Pairs)
    {
        if (!PairNames(*pair, &collider))
            continue;
        pair->recheck = true;
        pair->state = kContactPairStay;
        QueueChange(*pair);
    }
}

void PhysicsContacts2D::UnlinkPairContacts(const dynamic_array<PhysicsContactPair2D*>& pairs)
{
    if (pairs.empty() || m_Links.empty())
        return;
    for (auto it = m_Links.begin(); it != m_Links.end();)
    {
        bool named = false;
        for (const PhysicsContactPair2D* pair : pairs)
            named = named || it->second.pair == pair;
        if (!named)
        {
            ++it;
            continue;
        }
        if (it->second.keepDisabled)
        {
            // The contact stays disabled until Box2D ends it, now outside any pair.
            it->second.pair = nullptr;
            it->second.entryIndex = kNoEntry;
            ++it;
        }
        else
            it = m_Links.erase(it);
    }
}

void PhysicsContacts2D::RemoveColliderContacts(Collider2D& collider)
{
    dynamic_array<PhysicsContactPair2D*> removed(kMemTempAlloc);
    bool linked = false;
    for (PhysicsContactPair2D* pair : m_Pairs)
    {
        if (!PairNames(*pair, &collider))
            continue;
        removed.push_back(pair);
        linked = linked || pair->liveContactCount > 0;
    }
    if (linked)
        UnlinkPairContacts(removed);
    for (PhysicsContactPair2D* pair : removed)
        RemovePair(pair);
}

void PhysicsContacts2D::CompactPair(PhysicsContactPair2D& pair)
{
    for (int32_t i = 0; i < pair.entryCount;)
    {
        if (pair.entries[i].contact)
        {
            ++i;
            continue;
        }
        const int32_t last = pair.entryCount - 1;
        if (i != last)
        {
            pair.entries[i] = pair.entries[last];
            if (b2Contact* moved = pair.entries[i].contact)
            {
                auto it = m_Links.find(moved);
                if (it != m_Links.end())
                    it->second.entryIndex = i;
            }
        }
        --pair.entryCount;
    }
}

void PhysicsContacts2D::ProcessRange(size_t begin, size_t end, ContactProcessingRange2D& out, bool sendMessages)
{
    for (size_t i = begin; i < end; ++i)
    {
        PhysicsContactPair2D& pair = *m_Pairs[i];
        if (pair.recheck)
        {
            pair.recheck = false;
            if (pair.liveContactCount == 0)
                pair.state = kContactPairExit;
        }
        // A pair nobody listens to is not looked at further: no bodies, no game objects. Its
        // entries are not kept current while nobody listens (as pre-solving leaves them).
        const bool listened = IsListened(pair);
        if (!listened)
            pair.entriesCurrent = false;
        out.listenedPairs += listened ? 1u : 0u;
        const bool queue = sendMessages && listened && !(pair.state == kContactPairStay && PairBodiesAsleep(pair));
        Collider2D* c0 = pair.colliders[0];
        Collider2D* c1 = pair.colliders[1];
        Rigidbody2D* r0 = nullptr;
        Rigidbody2D* r1 = nullptr;
        if (queue)
        {
            // A listener that came after the pair's last solve finds its entries refreshed from Box2D.
            if (!pair.triggerPair && !pair.entriesCurrent)
            {
                RefreshEntries(pair);
                pair.entriesCurrent = true;
            }
            r0 = MessageBody(c0, pair.rigidbodies[0]);
            r1 = MessageBody(c1, pair.rigidbodies[1]);
            if (pair.triggerPair)
                out.triggers.push_back(TriggerMessage2D{&TriggerMessageFor(pair.state), {c0, c1}, {r0, r1}});
            else
            {
                PhysicsContactPair2D* snapshot = out.snapshots.Snapshot(pair);
                out.collisions.push_back(
                    CollisionMessage2D{&CollisionMessageFor(pair.state), {c0, c1}, {r0, r1}, snapshot});
            }
        }
        if (pair.entryCount != pair.liveContactCount && pair.entryCount > 0)
            out.toCompact.push_back(&pair);
        switch (pair.state)
        {
            case kContactPairEnterExit:
                if (queue)
                {
                    if (pair.triggerPair)
                    {
                        TriggerMessage2D exit = out.triggers.back();
                        exit.message = &kOnTriggerExit2D;
                        out.triggers.push_back(exit);
                    }
                    else
                    {
                        out.collisions.back().snapshot->state = kContactPairEnter;
                        PhysicsContactPair2D* exitSnapshot = out.snapshots.Snapshot(pair);
                        exitSnapshot->state = kContactPairExit;
                        exitSnapshot->entryCount = 0;
                        exitSnapshot->liveContactCount = 0;
                        out.collisions.push_back(
                            CollisionMessage2D{&kOnCollisionExit2D, {c0, c1}, {r0, r1}, exitSnapshot});
                    }
                }
                out.toRemove.push_back(&pair);
                break;
            case kContactPairExit: out.toRemove.push_back(&pair); break;
            case kContactPairEnter: pair.state = kContactPairStay; break;
            default: break;
        }
    }
}

void PhysicsContacts2D::Dispatch(ContactProcessingRange2D& range)
{
    const uint32_t previous = SetExecutionRestrictions(GetExecutionRestrictions() | kContactsForbidImmediateDestroy);
    for (const TriggerMessage2D& message : range.triggers)
    {
        const MessageIdentifier& id = *message.message;
        const ClassDescriptor* type = id.parameterType;
        SendToGameObject(message.colliders[0], id, MessageArgument(message.colliders[1], type));
        SendToGameObject(message.rigidbodies[0], id, MessageArgument(message.colliders[1], type));
        SendToGameObject(message.colliders[1], id, MessageArgument(message.colliders[0], type));
        SendToGameObject(message.rigidbodies[1], id, MessageArgument(message.colliders[0], type));
    }
    for (const CollisionMessage2D& message : range.collisions)
    {
        const MessageIdentifier& id = *message.message;
        const MessageArgument argument(static_cast<const PhysicsContactPair2D*>(message.snapshot), id.parameterType);
        message.snapshot->receiver = message.colliders[0];
        SendToGameObject(message.colliders[0], id, argument);
        SendToGameObject(message.rigidbodies[0], id, argument);
        message.snapshot->receiver = message.colliders[1];
        SendToGameObject(message.colliders[1], id, argument);
        SendToGameObject(message.rigidbodies[1], id, argument);
    }
    SetExecutionRestrictions(previous);
}

bool PhysicsContacts2D::ProcessSlot(size_t i, bool sendMessages, ContactProcessingRange2D& range)
{
    PhysicsContactPair2D* pair = m_Pairs[i];
    // A touching pair nobody listens to, with nothing to compact, only has its entries marked stale.
    if (!pair->recheck && pair->state == kContactPairStay &&
        (pair->entryCount == pair->liveContactCount || pair->entryCount == 0) && !IsListened(*pair))
    {
        pair->entriesCurrent = false;
        return false;
    }
    range.toCompact.clear();
    range.toRemove.clear();
    ProcessRange(i, i + 1, range, sendMessages);
    if (!range.toCompact.empty())
        CompactPair(*pair);
    if (range.toRemove.empty())
        return false;
    RemovePair(pair);
    return true;
}

uint32_t PhysicsContacts2D::ProcessSerial(Collider2D* only, bool sendMessages, ContactProcessingRange2D& range)
{
    range.Clear();
    for (size_t i = 0; i < m_Pairs.size();)
    {
        if (only && !PairNames(*m_Pairs[i], only))
        {
            ++i;
            continue;
        }
        // A removed pair's slot takes the last pair, which is processed next.
        if (!ProcessSlot(i, sendMessages, range))
            ++i;
    }
    const uint32_t listened = range.listenedPairs;
    if (sendMessages)
        Dispatch(range);
    range.Clear();
    return listened;
}

uint32_t PhysicsContacts2D::ProcessQueued(bool sendMessages, ContactProcessingRange2D& range)
{
    range.Clear();
    dynamic_array<std::pair<uint32_t, PhysicsContactPair2D*>> queued(kMemTempAlloc);
    queued.reserve(m_ChangedPairs.size());
    for (PhysicsContactPair2D* pair : m_ChangedPairs)
    {
        auto it = m_PairIndex.find(PhysicsContactPairKey2D{pair->colliders[0], pair->colliders[1]});
        if (it != m_PairIndex.end())
            queued.push_back(std::make_pair(it->second, pair));
        else
            pair->changeQueued = false;
    }
    m_ChangedPairs.clear();
    std::sort(queued.begin(), queued.end());
    for (const auto& [slot, pair] : queued)
    {
        // A pair no longer in its slot was moved down by a removal and processed there.
        if (slot >= m_Pairs.size() || m_Pairs[slot] != pair)
            continue;
        pair->changeQueued = false;
        // A removal moves the last pair into the slot; the whole-list pass would process it next.
        while (ProcessSlot(slot, sendMessages, range) && slot < m_Pairs.size() && m_Pairs[slot]->changeQueued)
            m_Pairs[slot]->changeQueued = false;
    }
    const uint32_t listened = range.listenedPairs;
    if (sendMessages)
        Dispatch(range);
    range.Clear();
    return listened;
}

uint32_t PhysicsContacts2D::ProcessParallel(bool sendMessages)
{
    ContactJobData2D job;
    job.contacts = this;
    job.outputs = m_Ranges;
    job.send = sendMessages;
    const int rangeCount = SplitIntoJobRanges(job.ranges, int(m_Pairs.size()), kMinPairsPerJob);
    for (int i = 0; i < rangeCount; ++i)
        m_Ranges[i].Clear();
    if (rangeCount > 1 && GetJobQueue())
    {
        JobFence fence;
        ScheduleJobForEach(fence, &ProcessContactRangeJob, &job, rangeCount, nullptr, kJobFlagImmediate);
        SyncFence(fence);
    }
    else
        for (int i = 0; i < rangeCount; ++i)
            ProcessContactRangeJob(&job, unsigned(i));
    for (int i = 0; i < rangeCount; ++i)
    {
        for (PhysicsContactPair2D* pair : m_Ranges[i].toCompact)
            CompactPair(*pair);
        for (PhysicsContactPair2D* pair : m_Ranges[i].toRemove)
            RemovePair(pair);
    }
    uint32_t listened = 0;
    for (int i = 0; i < rangeCount; ++i)
        listened += m_Ranges[i].listenedPairs;
    if (sendMessages)
        for (int i = 0; i < rangeCount; ++i)
            Dispatch(m_Ranges[i]);
    for (int i = 0; i < rangeCount; ++i)
        m_Ranges[i].Clear();
    return listened;
}

void PhysicsContacts2D::ProcessContacts(Collider2D* only, bool sendMessages)
{
    if (m_Pairs.empty())
        return;
    if (m_RangesInUse)
    {
        // Called again from a message handler: the outer call's records stay untouched.
        ContactProcessingRange2D local;
        ProcessSerial(only, sendMessages, local);
        return;
    }
    const uint32_t generation = GetMessageHandler().GetReceiverGeneration();
    if (!only && m_Quiet && m_QuietGeneration == generation)
    {
        // Nobody listened at the last whole-list pass: only the pairs changed since have work.
        if (m_ChangedPairs.empty())
            return;
        m_RangesInUse = true;
        m_Quiet = ProcessQueued(sendMessages, m_Ranges[0]) == 0;
        m_RangesInUse = false;
        return;
    }
    m_RangesInUse = true;
    if (!only)
        ClearChangeQueue();
    bool parallel = m_ParallelOverride == 1;
    if (m_ParallelOverride < 0)
        parallel = GetPhysics2DSolverTuning().jobOptions.useMultithreading;
    const uint32_t listened = !only && parallel
        ? ProcessParallel(sendMessages)
        : ProcessSerial(only, sendMessages, m_Ranges[0]);
    if (!only)
    {
        m_Quiet = listened == 0;
        m_QuietGeneration = generation;
    }
    m_RangesInUse = false;
}
