/*
 * Keeps the list of touching collider pairs and turns it into enter, stay and exit messages.
 * ProcessContacts chooses a pass over the changed pairs, over the list in order, or over ranges in
 * jobs; each runs ProcessRange, which queues messages and advances the pair states. Pairs are
 * compacted and removed before Dispatch sends, so handlers meet a settled list. m_Pairs, the slots
 * in m_PairIndex and the contact links in m_Links must change together. When no pair has a
 * listener the world is quiet and later passes look at changed pairs, while passed-over pairs can
 * still be told if a handler adds a receiver during the dispatch.
 */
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

    bool PairNames(const PhysicsContactPair2D& pair, const Collider2D* collider)
    {
        return pair.colliders[0] == collider || pair.colliders[1] == collider;
    }

    bool IsBodyAsleep(const Rigidbody2D* rigidbody)
    {
        // A rigid body without a Box2D body counts as asleep.
        const b2Body* body = rigidbody->GetBody();
        return !body || !body->IsAwake();
    }

    // Every rigid body of the pair (where present) sleeps.
    bool PairBodiesAsleep(const PhysicsContactPair2D& pair)
    {
        // Missing rigid bodies are skipped, so a pair with none counts as asleep and gets no stay
        // messages.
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
        // The collider's own send already reaches that game object. The null returned here makes
        // SendToGameObject skip the body.
        return rigidbody->GetGameObjectPtr() == collider->GetGameObjectPtr() ? nullptr : rigidbody;
    }

    const MessageIdentifier& TriggerMessageFor(ContactPairState2D state)
    {
        // EnterExit gives the enter message here; the code that queues or sends it adds the exit
        // as a second message.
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
        // The count is brought into the range of the array before it is cast to size_t, where a
        // negative value would become a huge length.
        int32_t count = from.entryCount;
        if (count < 0)
            count = 0;
        if (count > PhysicsContactPair2D::kMaxEntries)
            count = PhysicsContactPair2D::kMaxEntries;
        std::memcpy(static_cast<void*>(to.entries), from.entries, sizeof(PhysicsContactEntry2D) * size_t(count));
        // The listen answer, the queue flag and the slot marks are not copied. A snapshot must
        // therefore be tested with PairIsListened, not with IsListened, which would read them.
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

    void SendTrigger(const TriggerMessage2D& message)
    {
        const MessageIdentifier& id = *message.message;
        const ClassDescriptor* type = id.parameterType;
        // Each side is told of the other side's collider, first the collider's game object and
        // then its rigid body's. A null rigid body, as MessageBody returns for a shared game
        // object, is passed over.
        SendToGameObject(message.colliders[0], id, MessageArgument(message.colliders[1], type));
        SendToGameObject(message.rigidbodies[0], id, MessageArgument(message.colliders[1], type));
        SendToGameObject(message.colliders[1], id, MessageArgument(message.colliders[0], type));
        SendToGameObject(message.rigidbodies[1], id, MessageArgument(message.colliders[0], type));
    }

    void SendCollision(const CollisionMessage2D& message)
    {
        const MessageIdentifier& id = *message.message;
        const MessageArgument argument(static_cast<const PhysicsContactPair2D*>(message.snapshot), id.parameterType);
        // The four sends share one snapshot, so receiver has to be changed between the two sides
        // for a handler to learn which side it is on.
        message.snapshot->receiver = message.colliders[0];
        SendToGameObject(message.colliders[0], id, argument);
        SendToGameObject(message.rigidbodies[0], id, argument);
        message.snapshot->receiver = message.colliders[1];
        SendToGameObject(message.colliders[1], id, argument);
        SendToGameObject(message.rigidbodies[1], id, argument);
    }

    // A message's turn in a dispatch: ranges in order, in each the triggers then the collisions,
    // each kind in queue order.
    uint64_t TurnKey(uint32_t range, bool trigger, uint32_t position)
    {
        // The range fills the bits from 33 up, the kind is bit 32 and the position the low 32
        // bits, so comparing keys compares range, kind and position in that order. Range 1,
        // collision, position 5 gives 8589934592 + 4294967296 + 5 = 12884901893.
        return (uint64_t(range) << 33) | (uint64_t(trigger ? 0 : 1) << 32) | position;
    }

    // Notes a pair nobody takes messages of, in a pass that queues messages: as a snapshot when the
    // state step removes it, by a mark when it had just begun. One that stays needs nothing: its
    // listen answer and slot say it was passed over, and where.
    void NoteSkipped(ContactProcessingRange2D& range, PhysicsContactPair2D& pair, size_t slot)
    {
        if (pair.state == kContactPairExit || pair.state == kContactPairEnterExit)
        {
            // The number of messages queued so far is the pair's place: it comes after those and
            // before the next one. A snapshot is needed because the pair itself is destroyed
            // before the dispatch.
            const uint32_t position = uint32_t(pair.triggerPair ? range.triggers.size() : range.collisions.size());
            range.skippedRemoved.push_back(SkippedContactPair2D{range.snapshots.Snapshot(pair),
                TurnKey(range.index, pair.triggerPair, position), uint32_t(slot), range.skippedCount++, pair.state,
                true});
        }
        else if (pair.state == kContactPairEnter)
            pair.enterSkipProcessing = range.processing;
    }

    void QueueTrigger(ContactProcessingRange2D& range, const TriggerMessage2D& message, size_t slot)
    {
        range.triggers.push_back(message);
        // The slots run parallel to the messages and don't decrease, which CollectSkipped needs
        // for its binary search.
        range.triggerSlots.push_back(uint32_t(slot));
    }

    void QueueCollision(ContactProcessingRange2D& range, const CollisionMessage2D& message, size_t slot)
    {
        range.collisions.push_back(message);
        range.collisionSlots.push_back(uint32_t(slot));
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
            // IDs fold into the 32 bits of the mask, so an ID of 35 would use bit 3. A message
            // that is not kept in the component mask can't be ruled out by a bit test and sets
            // everyone instead.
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
        // The rigid bodies are asked without MessageBody's filter. One that shares its collider's
        // game object gives the same answer, so the result is the same.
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
            // An entry whose contact has ended keeps the data it last recorded.
            if (!contact)
                continue;
            b2WorldManifold world;
            contact->GetWorldManifold(&world);
            const b2Manifold* manifold = contact->GetManifold();
            const int32_t count = manifold->pointCount < 2 ? manifold->pointCount : 2;
            entry.normal = Vector2f(sign * world.normal.x, sign * world.normal.y);
            entry.pointCount = count;
            // The entry's fixtures are already in pair order, so vb - va below is second minus
            // first and needs no swap. Just the normal, which comes from the contact's own order,
            // takes the sign.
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
                // These replace the stored impulses, unlike the sums that ApplyPostSolve builds
                // up.
                entry.normalImpulses[i] = manifold->points[i].normalImpulse;
                entry.tangentImpulses[i] = manifold->points[i].tangentImpulse;
            }
        }
    }

    struct ContactJobData2D
    {
        PhysicsContacts2D* contacts;
        ContactProcessingRange2D* outputs;
        // One slice of the pair list for each job. A job writes to the output with its own range
        // index, so jobs don't share an output.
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
    // Unsigned arithmetic wraps on overflow without undefined behaviour. The two IDs are mixed
    // differently, so a key with its colliders exchanged is another key.
    const uint32_t h1 = a + (a << 12) + 0x7ED55D16u;
    const uint32_t h2 = (h1 ^ b) ^ (h1 >> 19) ^ 0xC761C23Cu;
    const uint32_t h3 = 33u * h2;
    return (h3 + 0xE9F8CC1Du) ^ ((h3 + 0x165667B1u) << 9);
}

uint32_t PhysicsContactPairKeyHash2D::operator()(const PhysicsContactPairKey2D& key) const
{
    // The IDs are read through the collider pointers, so a collider must stay alive as long as a
    // pair that names it is looked up or removed.
    return HashContactPairKey2D(key.first->GetInstanceID(), key.second->GetInstanceID());
}

ContactSnapshotArena2D::~ContactSnapshotArena2D()
{
    // The records are raw memory filled by copying, so the chunks are freed without running
    // destructors.
    for (PhysicsContactPair2D* chunk : m_Chunks)
        LUDEX_FREE(kMemPhysics2D, chunk);
}

PhysicsContactPair2D* ContactSnapshotArena2D::Snapshot(const PhysicsContactPair2D& pair)
{
    // Records are numbered across the chunks. If a chunk held 64, the record with m_Used = 130
    // would be number 2 of chunk 2. Growing adds a chunk and moves no record, so the snapshot
    // pointers in queued messages stay valid.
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
    , m_PreSolvedStep(0)
    , m_QuietSkippedStep(0)
    , m_QuietLog(kMemPhysics2D)
    , m_QuietGeneration(0)
    , m_StepGeneration(0)
    , m_Quiet(false)
    , m_AnyDisabled(false)
    , m_RangesInUse(false)
    , m_ParallelOverride(-1)
    , m_PairRemovals(0)
    , m_ProcessingCount(0)
{
}

PhysicsContacts2D::~PhysicsContacts2D()
{
    // Pairs are built in place in pool memory, so their destructors are called by hand before the
    // pool is deleted.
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
    // BeginContact puts the lower ID first, so this order normally finds the pair. With equal IDs
    // it keeps the fixture order, which the address test may not match, and the exchanged key
    // below covers that.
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
    // The outputs are written just when a link exists. Even then pair can be null, for a contact
    // that found its pair full or whose pair was removed.
    entryIndex = it->second.entryIndex;
    pair = it->second.pair;
    return true;
}

bool PhysicsContacts2D::IsContactKeptDisabled(const b2Contact* contact) const
{
    auto it = m_Links.find(contact);
    return it != m_Links.end() && it->second.keepDisabled;
}

PhysicsContactPair2D* PhysicsContacts2D::CreatePair(const PhysicsContactPairKey2D& key)
{
    // The pool is made with the first pair, so a world without contacts doesn't allocate one.
    if (!m_PairPool)
        m_PairPool = LUDEX_NEW(PairPool, kMemPhysics2D)(kMemPhysics2D);
    PhysicsContactPair2D* pair = new (m_PairPool->Alloc()) PhysicsContactPair2D();
    pair->colliders[0] = key.first;
    pair->colliders[1] = key.second;
    // The size before the push is the slot the pair is about to take, so this line must stay ahead
    // of push_back.
    m_PairIndex.insert(key, uint32_t(m_Pairs.size()));
    m_Pairs.push_back(pair);
    return pair;
}

// Leaves m_Links alone: a contact still linked to the pair must be unlinked beforehand, as
// RemoveColliderContacts does, or its link would point to freed memory.
void PhysicsContacts2D::RemovePair(PhysicsContactPair2D* pair)
{
    const PhysicsContactPairKey2D key{pair->colliders[0], pair->colliders[1]};
    auto it = m_PairIndex.find(key);
    if (it != m_PairIndex.end())
    {
        const uint32_t slot = it->second;
        m_PairIndex.erase(it);
        const uint32_t last = uint32_t(m_Pairs.size() - 1);
        // The last pair fills the gap to keep the list dense. Removing slot 1 of four moves the
        // pair in slot 3 there, and its index entry must change with it.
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
    // Lets SendSkipped notice that a pair pointer it collected earlier may no longer be valid.
    ++m_PairRemovals;
    // The change queue holds plain pointers, so the pair must leave it before it is freed.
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

void PhysicsContacts2D::QueueChange(PhysicsContactPair2D& pair)
{
    // The flag keeps a pair from standing in the queue twice, however many contacts change in a
    // step.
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
    // The cached answer is worked out again when receivers have changed or when the pair turned
    // from collision to trigger or back, as the two kinds ask for different messages.
    if (!pair.listenKnown || pair.listenGeneration != generation || pair.listenTrigger != pair.triggerPair)
    {
        pair.listened = PairIsListened(pair);
        pair.listenTrigger = pair.triggerPair;
        pair.listenGeneration = generation;
        pair.listenKnown = true;
    }
    return pair.listened;
}

void PhysicsContacts2D::RefreshSkippedEntries(PhysicsContactPair2D& pair, bool applyLog)
{
    // Entries are stale just when the pair was last recorded before the newest quiet step: with a
    // quiet step 9, a pair recorded at 6 needs work and one at 9 does not. Trigger messages carry
    // no entries.
    if (pair.triggerPair || pair.recordedStep >= m_QuietSkippedStep)
        return;
    // Applying the log writes to other pairs as well, so ProcessRange, which may run in jobs,
    // passes false.
    if (applyLog && !m_QuietLog.empty())
        ApplyQuietLog();
    // Asked again because the log, if it held a record of this pair, has just raised recordedStep.
    if (pair.recordedStep >= m_QuietSkippedStep)
        return;
    // Not pre-solved in the quiet step (its bodies sleep): what Box2D holds.
    RefreshEntries(pair);
    pair.recordedStep = m_StepCount;
}

void PhysicsContacts2D::RecheckColliderContacts(Collider2D& collider)
{
    for (PhysicsContactPair2D* pair : m_Pairs)
    {
        if (!PairNames(*pair, &collider))
            continue;
        // The outcome is left to the next pass. If the collider touches again by then, the pair
        // goes on as a stay without an exit and a new enter; if it has no live contact,
        // ProcessRange makes it an exit.
        pair->recheck = true;
        pair->state = kContactPairStay;
        QueueChange(*pair);
    }
}

void PhysicsContacts2D::UnlinkPairContacts(const dynamic_array<PhysicsContactPair2D*>& pairs)
{
    if (pairs.empty() || m_Links.empty())
        return;
    // The iterator moves on by hand, since erase already returns the next element.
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
    // The pairs are gathered first because RemovePair reorders m_Pairs, which would upset the loop
    // over it.
    dynamic_array<PhysicsContactPair2D*> removed(kMemTempAlloc);
    bool linked = false;
    for (PhysicsContactPair2D* pair : m_Pairs)
    {
        if (!PairNames(*pair, &collider))
            continue;
        removed.push_back(pair);
        // Finding links means walking all of m_Links, which is skipped when none of the pairs has
        // a live contact.
        linked = linked || pair->liveContactCount > 0;
    }
    // Links are matched by pair pointer, so this has to happen while the pairs still exist. No
    // exit messages are queued on this path.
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
        // The last entry replaces the empty one and i stays put, since the moved entry may be
        // empty too. Entries {null, A, null} shrink to {null, A} and then to {A}.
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

// May run in several jobs at once, so it changes just the pairs in its own slots and its own
// output. Work on the shared lists is left to the caller through toCompact and toRemove. Without
// sendMessages the states still advance, but nothing is queued.
void PhysicsContacts2D::ProcessRange(size_t begin, size_t end, ContactProcessingRange2D& out, bool sendMessages)
{
    for (size_t i = begin; i < end; ++i)
    {
        PhysicsContactPair2D& pair = *m_Pairs[i];
        if (pair.recheck)
        {
            // The recheck ends here: a pair with no live contact by now is over, and another one
            // carries on as it is.
            pair.recheck = false;
            if (pair.liveContactCount == 0)
                pair.state = kContactPairExit;
        }
        // A pair nobody listens to is not looked at further: no bodies, no game objects.
        const bool listened = IsListened(pair);
        if (!listened && sendMessages)
            NoteSkipped(out, pair, i);
        out.listenedPairs += listened ? 1u : 0u;
        // A stay is not sent while the pair's bodies sleep; enter and exit are sent regardless of
        // sleep.
        const bool queue = sendMessages && listened && !(pair.state == kContactPairStay && PairBodiesAsleep(pair));
        Collider2D* c0 = pair.colliders[0];
        Collider2D* c1 = pair.colliders[1];
        Rigidbody2D* r0 = nullptr;
        Rigidbody2D* r1 = nullptr;
        if (queue)
        {
            RefreshSkippedEntries(pair, false);
            r0 = MessageBody(c0, pair.rigidbodies[0]);
            r1 = MessageBody(c1, pair.rigidbodies[1]);
            if (pair.triggerPair)
                QueueTrigger(out, TriggerMessage2D{&TriggerMessageFor(pair.state), {c0, c1}, {r0, r1}}, i);
            else
            {
                // Taken before the switch below changes the state, so the message shows the pair
                // as it was in this pass even if the pair is removed before the send.
                PhysicsContactPair2D* snapshot = out.snapshots.Snapshot(pair);
                QueueCollision(out, CollisionMessage2D{&CollisionMessageFor(pair.state), {c0, c1}, {r0, r1}, snapshot},
                    i);
            }
        }
        // The counts differ when ended contacts have left empty entries behind, which are then due
        // for removal.
        if (pair.entryCount != pair.liveContactCount && pair.entryCount > 0)
            out.toCompact.push_back(&pair);
        switch (pair.state)
        {
            case kContactPairEnterExit:
                if (queue)
                {
                    if (pair.triggerPair)
                    {
                        // Starts from the enter message queued just above; back() is that message
                        // because queue is true. It is copied, since adding to the array may move
                        // its elements.
                        TriggerMessage2D exit = out.triggers.back();
                        exit.message = &kOnTriggerExit2D;
                        QueueTrigger(out, exit, i);
                    }
                    else
                    {
                        // The enter snapshot was copied with the combined state; its handlers
                        // should see a plain enter. The exit gets a snapshot of its own, without
                        // entries or live contacts.
                        out.collisions.back().snapshot->state = kContactPairEnter;
                        PhysicsContactPair2D* exitSnapshot = out.snapshots.Snapshot(pair);
                        exitSnapshot->state = kContactPairExit;
                        exitSnapshot->entryCount = 0;
                        exitSnapshot->liveContactCount = 0;
                        QueueCollision(out, CollisionMessage2D{&kOnCollisionExit2D, {c0, c1}, {r0, r1}, exitSnapshot},
                            i);
                    }
                }
                out.toRemove.push_back(&pair);
                break;
            case kContactPairExit: out.toRemove.push_back(&pair); break;
            // The enter is dealt with, so the next pass treats the pair as a stay.
            case kContactPairEnter: pair.state = kContactPairStay; break;
            default: break;
        }
    }
}

// Stores the receiver generation at the start of the dispatch. SkippedTurn compares against it to
// notice that a handler changed the receivers.
PhysicsContacts2D::DispatchContext::DispatchContext(ContactProcessingRange2D* ranges_, int count, Collider2D* only_)
    : ranges(ranges_)
    , rangeCount(count)
    , only(only_)
    , generation(GetMessageHandler().GetReceiverGeneration())
    , pending(kMemTempAlloc)
{
}

void PhysicsContacts2D::BeginProcessing(ContactProcessingRange2D* ranges, int count)
{
    // Zero is left out when the counter wraps, so no pass carries the number 0.
    if (++m_ProcessingCount == 0)
        ++m_ProcessingCount;
    for (int i = 0; i < count; ++i)
    {
        ranges[i].processing = m_ProcessingCount;
        ranges[i].index = uint16_t(i);
        // Right for a single range; ProcessParallel sets the real first slots after this call.
        ranges[i].firstSlot = 0;
    }
}

void PhysicsContacts2D::Dispatch(ContactProcessingRange2D& range, DispatchContext& context)
{
    // The restriction is added to those already in force, and the former value is put back at the
    // end, so a dispatch within a dispatch leaves the outer one's restrictions in place.
    const uint32_t previous = SetExecutionRestrictions(GetExecutionRestrictions() | kContactsForbidImmediateDestroy);
    for (size_t i = 0; i < range.triggers.size(); ++i)
    {
        // Passed-over pairs whose turn comes before this message go first. The call after each
        // loop uses the queue's size as position and so reaches the pairs behind the last message:
        // with two triggers the turns are 0, 1 and then 2.
        SkippedTurn(range, context, TurnKey(range.index, true, uint32_t(i)));
        SendTrigger(range.triggers[i]);
    }
    SkippedTurn(range, context, TurnKey(range.index, true, uint32_t(range.triggers.size())));
    for (size_t i = 0; i < range.collisions.size(); ++i)
    {
        SkippedTurn(range, context, TurnKey(range.index, false, uint32_t(i)));
        SendCollision(range.collisions[i]);
    }
    SkippedTurn(range, context, TurnKey(range.index, false, uint32_t(range.collisions.size())));
    SetExecutionRestrictions(previous);
}

void PhysicsContacts2D::SkippedTurn(ContactProcessingRange2D& range, DispatchContext& context, uint64_t turn)
{
    if (!context.collected)
    {
        // A handler may add or enable a receiver; until one does, nothing was passed over for good.
        if (GetMessageHandler().GetReceiverGeneration() == context.generation)
            return;
        // Every earlier turn came while the receivers were unchanged.
        CollectSkipped(context, turn);
    }
    // Equal turns are included, because a passed-over pair at position p belongs in front of
    // queued message p.
    while (context.next < context.pending.size() && context.pending[context.next].turn <= turn)
        SendSkipped(context.pending[context.next++], range, context);
}

void PhysicsContacts2D::CollectSkipped(DispatchContext& context, uint64_t from)
{
    context.collected = true;
    // Kept so that SendSkipped can tell whether pairs have been removed since their pointers were
    // collected here.
    context.removals = m_PairRemovals;
    for (int r = 0; r < context.rangeCount; ++r)
        for (const SkippedContactPair2D& skipped : context.ranges[r].skippedRemoved)
            if (skipped.turn >= from)
                context.pending.push_back(skipped);
    const uint32_t processing = context.ranges[0].processing;
    for (size_t i = 0; i < m_Pairs.size(); ++i)
    {
        // Passed over in the pass: found not listened to under the generation the dispatch began with.
        PhysicsContactPair2D* pair = m_Pairs[i];
        // An answer cached under another generation was not given in this dispatch's pass, so that
        // pair is left out.
        if (!pair->listenKnown || pair->listened || pair->listenGeneration != context.generation ||
            pair->listenTrigger != pair->triggerPair || (context.only && !PairNames(*pair, context.only)))
            continue;
        // A pair moved down by a removal is placed by the slot it had when it was visited, not by
        // where it stands now.
        const uint32_t slot = pair->moveProcessing == processing ? pair->visitSlot : uint32_t(i);
        int range = context.rangeCount - 1;
        // Finds the last range that starts at or before the slot: with first slots 0, 100 and 200,
        // slot 150 belongs to range 1.
        while (range > 0 && context.ranges[range].firstSlot > slot)
            --range;
        // Its place among its kind's messages: after those of the pairs processed up to its slot.
        const dynamic_array<uint32_t>& slots = pair->triggerPair
            ? context.ranges[range].triggerSlots
            : context.ranges[range].collisionSlots;
        // Counts the messages of pairs up to and including this slot. With message slots 2, 5 and
        // 9, a pair at slot 6 gets position 2 and is sent between the second and the third.
        const uint32_t position = uint32_t(std::upper_bound(slots.begin(), slots.end(), slot) - slots.begin());
        const uint64_t turn = TurnKey(uint32_t(range), pair->triggerPair, position);
        // The pass has already moved a new pair on to stay, so the mark from NoteSkipped is what
        // tells that its enter is still unsent.
        const ContactPairState2D state = pair->enterSkipProcessing == processing ? kContactPairEnter : kContactPairStay;
        if (turn >= from)
            context.pending.push_back(SkippedContactPair2D{pair, turn, slot, UINT32_MAX, state, false});
    }
    // On equal turns the lower slot goes first. Within one slot the removed pairs come in the
    // order they were noted, and the pair still in the list, with ordinal UINT32_MAX, comes after
    // them.
    std::sort(context.pending.begin(), context.pending.end(),
        [](const SkippedContactPair2D& a, const SkippedContactPair2D& b) {
            if (a.turn != b.turn)
                return a.turn < b.turn;
            return a.slot != b.slot ? a.slot < b.slot : a.ordinal < b.ordinal;
        });
}

void PhysicsContacts2D::SendSkipped(const SkippedContactPair2D& skipped, ContactProcessingRange2D& range,
    DispatchContext& context)
{
    // For a removed pair this is its snapshot, otherwise the pair in the list. In the second case
    // it must not be read before the check below, as it may have been freed.
    PhysicsContactPair2D* pair = skipped.pair;
    // A handler that removed pairs (processing or dropping a collider's) may have taken this one.
    if (!skipped.removed && m_PairRemovals != context.removals &&
        std::find(m_Pairs.begin(), m_Pairs.end(), pair) == m_Pairs.end())
        return;
    // Sleep is read now rather than in the pass, which reads no bodies of a pair nobody listens to;
    // only a handler that also wakes a body between the two could tell.
    const bool listened = skipped.removed ? PairIsListened(*pair) : IsListened(*pair);
    // A snapshot has no cached listen answer and is therefore asked directly. A handler may have
    // changed the receivers without making one for this pair, so most of the work waits for this
    // test.
    if (!listened || (skipped.state == kContactPairStay && PairBodiesAsleep(*pair)))
        return;
    Collider2D* c0 = pair->colliders[0];
    Collider2D* c1 = pair->colliders[1];
    Rigidbody2D* r0 = MessageBody(c0, pair->rigidbodies[0]);
    Rigidbody2D* r1 = MessageBody(c1, pair->rigidbodies[1]);
    const bool enterExit = skipped.state == kContactPairEnterExit;
    if (pair->triggerPair)
    {
        TriggerMessage2D message{&TriggerMessageFor(skipped.state), {c0, c1}, {r0, r1}};
        SendTrigger(message);
        // The same message is sent again as an exit for a pair that began and ended before the
        // pass.
        message.message = &kOnTriggerExit2D;
        if (enterExit)
            SendTrigger(message);
        return;
    }
    if (!skipped.removed)
        RefreshSkippedEntries(*pair, true);
    // A removed pair is already a snapshot and can be sent itself; a pair in the list is copied,
    // so that setting the state below doesn't alter it.
    PhysicsContactPair2D* snapshot = skipped.removed ? pair : range.snapshots.Snapshot(*pair);
    snapshot->state = enterExit ? kContactPairEnter : skipped.state;
    SendCollision(CollisionMessage2D{&CollisionMessageFor(skipped.state), {c0, c1}, {r0, r1}, snapshot});
    if (!enterExit)
        return;
    PhysicsContactPair2D* exitSnapshot = range.snapshots.Snapshot(*snapshot);
    exitSnapshot->state = kContactPairExit;
    exitSnapshot->entryCount = 0;
    exitSnapshot->liveContactCount = 0;
    SendCollision(CollisionMessage2D{&kOnCollisionExit2D, {c0, c1}, {r0, r1}, exitSnapshot});
}

// Returns true when the pair was removed. Another pair may then stand in slot i, so the caller has
// to look at the same slot again.
bool PhysicsContacts2D::ProcessSlot(size_t i, bool sendMessages, ContactProcessingRange2D& range)
{
    PhysicsContactPair2D* pair = m_Pairs[i];
    // A touching pair nobody listens to, with nothing to compact, has nothing to do.
    if (!pair->recheck && pair->state == kContactPairStay &&
        (pair->entryCount == pair->liveContactCount || pair->entryCount == 0) && !IsListened(*pair))
        return false;
    // The two lists are emptied for each slot, so what they hold after ProcessRange concerns this
    // pair alone. Queued messages stay and pile up for the dispatch.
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
    // Also clears out what an earlier pass may have left in a reused range.
    range.Clear();
    BeginProcessing(&range, 1);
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
    // Read before the range is cleared, and before any handler runs.
    const uint32_t listened = range.listenedPairs;
    if (sendMessages)
    {
        DispatchContext context(&range, 1, only);
        Dispatch(range, context);
    }
    range.Clear();
    return listened;
}

uint32_t PhysicsContacts2D::ProcessQueued(bool sendMessages, ContactProcessingRange2D& range)
{
    range.Clear();
    BeginProcessing(&range, 1);
    // Each pair is held with its slot, so sorting gives the order in which the whole-list pass
    // would meet them.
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
    // Emptied before the handlers run, so that changes they cause start a new queue for the next
    // pass.
    m_ChangedPairs.clear();
    std::sort(queued.begin(), queued.end());
    for (const auto& [slot, pair] : queued)
    {
        // A pair no longer in its slot was moved down by a removal and processed there.
        if (slot >= m_Pairs.size() || m_Pairs[slot] != pair)
            continue;
        // Take ten pairs with slots 1 and 9 queued. If slot 1 is removed, the pair from slot 9
        // moves there and the loop below processes it; its own queue entry is then skipped, as the
        // list has just nine slots left.
        pair->changeQueued = false;
        // A removal moves the last pair into the slot; the whole-list pass would process it next.
        while (ProcessSlot(slot, sendMessages, range) && slot < m_Pairs.size() && m_Pairs[slot]->changeQueued)
            m_Pairs[slot]->changeQueued = false;
    }
    const uint32_t listened = range.listenedPairs;
    if (sendMessages)
    {
        DispatchContext context(&range, 1, nullptr);
        Dispatch(range, context);
    }
    range.Clear();
    return listened;
}

uint32_t PhysicsContacts2D::ProcessParallel(bool sendMessages)
{
    // Lives on the stack and is read by the jobs, so SyncFence must return before this method can
    // go on.
    ContactJobData2D job;
    job.contacts = this;
    job.outputs = m_Ranges;
    job.send = sendMessages;
    const int rangeCount = SplitIntoJobRanges(job.ranges, int(m_Pairs.size()), kMinPairsPerJob);
    for (int i = 0; i < rangeCount; ++i)
        m_Ranges[i].Clear();
    BeginProcessing(m_Ranges, rangeCount);
    // Set after BeginProcessing, which writes 0 to them. CollectSkipped uses these to find the
    // range that visited a slot.
    for (int i = 0; i < rangeCount; ++i)
        m_Ranges[i].firstSlot = uint32_t(job.ranges[i].start);
    if (rangeCount > 1 && GetJobQueue())
    {
        JobFence fence;
        ScheduleJobForEach(fence, &ProcessContactRangeJob, &job, rangeCount, nullptr, kJobFlagImmediate);
        SyncFence(fence);
    }
    else
        for (int i = 0; i < rangeCount; ++i)
            ProcessContactRangeJob(&job, unsigned(i));
    // Compacting and removing touch m_Links, m_Pairs and m_PairIndex, which the jobs share, so
    // they wait until the jobs are done and run here one after another.
    for (int i = 0; i < rangeCount; ++i)
    {
        for (PhysicsContactPair2D* pair : m_Ranges[i].toCompact)
            CompactPair(*pair);
        for (PhysicsContactPair2D* pair : m_Ranges[i].toRemove)
        {
            // The last pair moves into the slot; a passed-over one keeps its place in the dispatch.
            PhysicsContactPair2D* last = m_Pairs.empty() ? pair : m_Pairs.back();
            // The slot is noted at the first move of this pass alone. A pair may be moved more
            // than once, and the slot it was visited in is the one before the first move.
            if (last != pair && last->moveProcessing != m_ProcessingCount)
            {
                last->moveProcessing = m_ProcessingCount;
                last->visitSlot = uint32_t(m_Pairs.size() - 1);
            }
            RemovePair(pair);
        }
    }
    uint32_t listened = 0;
    for (int i = 0; i < rangeCount; ++i)
        listened += m_Ranges[i].listenedPairs;
    // A receiver a handler adds reaches the passed-over pairs of the later ranges too.
    DispatchContext context(m_Ranges, rangeCount, nullptr);
    // Ranges are sent in index order on this thread, which gives the message order that TurnKey
    // describes.
    if (sendMessages)
        for (int i = 0; i < rangeCount; ++i)
            Dispatch(m_Ranges[i], context);
    // Cleared after the last dispatch, because CollectSkipped reads all ranges, including those
    // already sent.
    for (int i = 0; i < rangeCount; ++i)
        m_Ranges[i].Clear();
    return listened;
}

void PhysicsContacts2D::ProcessContacts(Collider2D* only, bool sendMessages)
{
    if (m_Pairs.empty())
        return;
    // A world no longer quiet takes its quiet step's data into the entries before the pass (whose
    // jobs must not write other pairs).
    if (!m_QuietLog.empty() && !IsQuietNow())
        ApplyQuietLog();
    if (m_RangesInUse)
    {
        // Called again from a message handler: the outer call's records stay untouched.
        ContactProcessingRange2D local;
        // Serial with a range of its own, since m_Ranges still holds the messages that the outer
        // call is sending.
        ProcessSerial(only, sendMessages, local);
        return;
    }
    // Read before the pass, so a receiver that a handler adds makes the stored value out of date
    // and the next call looks at the whole list.
    const uint32_t generation = GetMessageHandler().GetReceiverGeneration();
    if (!only && m_Quiet && m_QuietGeneration == generation)
    {
        // Nobody listened at the last whole-list pass: only the pairs changed since have work.
        if (m_ChangedPairs.empty())
            return;
        m_RangesInUse = true;
        // The world stays quiet if none of the changed pairs had a listener; otherwise the next
        // call makes a full pass.
        m_Quiet = ProcessQueued(sendMessages, m_Ranges[0]) == 0;
        m_RangesInUse = false;
        return;
    }
    m_RangesInUse = true;
    // The full pass covers the queued pairs too. Emptying the queue before it keeps the changes
    // that handlers make during the dispatch for the next call.
    if (!only)
        ClearChangeQueue();
    // An override of 1 forces jobs, a negative one follows the solver setting, and 0 keeps the
    // pass serial.
    bool parallel = m_ParallelOverride == 1;
    if (m_ParallelOverride < 0)
        parallel = GetPhysics2DSolverTuning().jobOptions.useMultithreading;
    const uint32_t listened = !only && parallel
        ? ProcessParallel(sendMessages)
        : ProcessSerial(only, sendMessages, m_Ranges[0]);
    // A pass for one collider says nothing about the other pairs, so it leaves the quiet state as
    // it was.
    if (!only)
    {
        m_Quiet = listened == 0;
        m_QuietGeneration = generation;
    }
    m_RangesInUse = false;
}
