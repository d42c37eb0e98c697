// A world's contact bookkeeping: the step number, and the touching collider pairs with their
// Box2D contacts, enter, stay and exit states. The world's listener feeds it during the step; after
// the step ProcessContacts turns the pair states into the collision and trigger messages. A pair
// record is also what a collision message carries to scripts (CreateCollision2D).
#pragma once

#include <cstdint>

#include "Runtime/Allocator/FixedSizeAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Contact;
class b2Fixture;
struct b2ContactImpulse;
class MessageIdentifier;
class Collider2D;
class PhysicsScene2D;
class Rigidbody2D;

enum ContactPairState2D : int32_t
{
    kContactPairEnter = 1,
    kContactPairExit = 2,
    kContactPairEnterExit = 3,
    kContactPairStay = 4,
};

// One Box2D contact of a pair. Points, normal and velocities are in world space; the normal
// points from the second collider towards the first.
struct PhysicsContactEntry2D
{
    bool enabled = false;
    b2Contact* contact = nullptr;
    b2Fixture* fixtures[2] = {nullptr, nullptr};
    int32_t childIndices[2] = {0, 0};
    uint32_t stepStamp = 0;
    int32_t pointCount = 0;
    Vector2f normal;
    Vector2f points[2];
    Vector2f relativeVelocities[2];
    float separations[2] = {0.0f, 0.0f};
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
};

// A touching pair of colliders: the first has the lower instance ID.
struct PhysicsContactPair2D
{
    enum
    {
        kMaxEntries = 32
    };

    PhysicsContactEntry2D entries[kMaxEntries];
    int32_t entryCount = 0;
    ContactPairState2D state = kContactPairEnter;
    int32_t liveContactCount = 0;
    Collider2D* colliders[2] = {nullptr, nullptr};
    Rigidbody2D* rigidbodies[2] = {nullptr, nullptr};
    // The collider whose side a collision message is being delivered to.
    Collider2D* receiver = nullptr;
    bool enabled = false;
    bool triggerPair = false;
    bool recheck = false;
    bool swapped = false;
    // Whether a receiver of the pair's messages listens, as found under the message handler's
    // receiver generation listenGeneration for the pair's kind (listenTrigger).
    bool listened = false;
    bool listenTrigger = false;
    bool listenKnown = false;
    // The step in which pre-solving last recorded the pair's contacts.
    uint32_t recordedStep = 0;
    // Waiting in the changed list for the next processing.
    bool changeQueued = false;
    uint32_t listenGeneration = 0;
    // The processing that passed the pair over (nobody taking its messages) when it had just begun;
    // a pair passed over while it stays is known by its listen answer alone.
    uint32_t enterSkipProcessing = 0;
    // The processing in which a removal moved the pair into another slot, and the slot it was
    // processed in.
    uint32_t moveProcessing = 0;
    uint32_t visitSlot = 0;

    // Enter or Stay while enabled.
    bool IsTouching() const { return enabled && (state == kContactPairEnter || state == kContactPairStay); }
};

// The index key of a pair: its two colliders, the lower instance ID first.
struct PhysicsContactPairKey2D
{
    Collider2D* first;
    Collider2D* second;
    bool operator==(const PhysicsContactPairKey2D& o) const { return first == o.first && second == o.second; }
};

// Mixes the two colliders' instance IDs (32-bit wrapping arithmetic).
uint32_t HashContactPairKey2D(int32_t firstInstanceID, int32_t secondInstanceID);

struct PhysicsContactPairKeyHash2D
{
    uint32_t operator()(const PhysicsContactPairKey2D& key) const;
};

// A contact as pre- or post-solving saw it, in Box2D's fixture order (A, B): the world manifold
// and the bodies' velocities at its points (pre-solve), or the normal and the solver's impulses.
struct ContactSolveRecord2D
{
    const b2Contact* contact = nullptr;
    bool postSolve = false;
    int32_t pointCount = 0;
    int32_t impulseCount = 0;
    Vector2f normal;  // from A towards B
    Vector2f points[2];
    float separations[2] = {0.0f, 0.0f};
    Vector2f velocitiesA[2];
    Vector2f velocitiesB[2];
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
};

// A trigger message waiting to be sent; a rigid body on its collider's game object is left out.
struct TriggerMessage2D
{
    const MessageIdentifier* message;
    Collider2D* colliders[2];
    Rigidbody2D* rigidbodies[2];
};

// A collision message waiting to be sent, with the pair as it was when the message was queued.
struct CollisionMessage2D
{
    const MessageIdentifier* message;
    Collider2D* colliders[2];
    Rigidbody2D* rigidbodies[2];
    PhysicsContactPair2D* snapshot;
};

// A pair the processing passed over because nobody took its messages, for a receiver that appears
// while the messages before it are sent. A pair the state step removed is kept as a snapshot.
struct SkippedContactPair2D
{
    PhysicsContactPair2D* pair;
    // Its turn: range, kind and the messages of its kind the range had queued before it; then the
    // slot it was processed in and, among the removed ones processed in that slot, their order.
    uint64_t turn;
    uint32_t slot;
    uint32_t ordinal;
    // Its state as the messages would have told it, before the state step.
    ContactPairState2D state;
    bool removed;
};

// Snapshot records handed out in order and taken back all at once; the memory is kept for the
// next processing.
class ContactSnapshotArena2D
{
public:
    ContactSnapshotArena2D() : m_Chunks(kMemPhysics2D), m_Used(0) {}
    ~ContactSnapshotArena2D();
    ContactSnapshotArena2D(const ContactSnapshotArena2D&) = delete;
    ContactSnapshotArena2D& operator=(const ContactSnapshotArena2D&) = delete;

    // A copy of the pair's fields and of its used entries.
    PhysicsContactPair2D* Snapshot(const PhysicsContactPair2D& pair);
    void Reset() { m_Used = 0; }

private:
    enum
    {
        kChunkRecords = 16
    };
    dynamic_array<PhysicsContactPair2D*> m_Chunks;
    size_t m_Used;
};

// The work of one processing range: its messages and the pairs the main thread compacts and removes.
struct ContactProcessingRange2D
{
    ContactProcessingRange2D()
        : triggers(kMemPhysics2D)
        , collisions(kMemPhysics2D)
        , toCompact(kMemPhysics2D)
        , toRemove(kMemPhysics2D)
        , skippedRemoved(kMemPhysics2D)
        , triggerSlots(kMemPhysics2D)
        , collisionSlots(kMemPhysics2D)
    {
    }
    void Clear()
    {
        triggers.clear();
        collisions.clear();
        toCompact.clear();
        toRemove.clear();
        skippedRemoved.clear();
        triggerSlots.clear();
        collisionSlots.clear();
        skippedCount = 0;
        snapshots.Reset();
        listenedPairs = 0;
    }

    dynamic_array<TriggerMessage2D> triggers;
    dynamic_array<CollisionMessage2D> collisions;
    dynamic_array<PhysicsContactPair2D*> toCompact;
    dynamic_array<PhysicsContactPair2D*> toRemove;
    // The passed-over pairs the state step removed.
    dynamic_array<SkippedContactPair2D> skippedRemoved;
    // Per message of each kind, the slot its pair was processed in.
    dynamic_array<uint32_t> triggerSlots;
    dynamic_array<uint32_t> collisionSlots;
    uint32_t skippedCount = 0;
    // The processing's number, the range's index and its first slot, set before it is processed.
    uint32_t processing = 0;
    uint32_t firstSlot = 0;
    uint16_t index = 0;
    ContactSnapshotArena2D snapshots;
    // Pairs of the range whose messages someone takes.
    uint32_t listenedPairs = 0;
};

class PhysicsContacts2D
{
public:
    enum
    {
        // A contact's entry index: none, or ignored because its pair was full.
        kNoEntry = -1,
        kPairFull = -2,
        // The parallel path: at least this many pairs a job, at most kMaxJobs jobs.
        kMinPairsPerJob = 100,
        kMaxJobs = 16
    };

    explicit PhysicsContacts2D(PhysicsScene2D& scene);
    ~PhysicsContacts2D();
    PhysicsContacts2D(const PhysicsContacts2D&) = delete;
    PhysicsContacts2D& operator=(const PhysicsContacts2D&) = delete;

    // Counts a step about to run, and notes the message handler's receiver generation for it.
    void IncrementStep();
    uint32_t GetStepCount() const { return m_StepCount; }
    PhysicsScene2D& GetScene() const { return m_Scene; }
    const dynamic_array<PhysicsContactPair2D*>& GetPairs() const { return m_Pairs; }
    PhysicsContactPair2D* FindPair(Collider2D* a, Collider2D* b) const;

    // The listener's events, one at a time.
    void BeginContact(b2Contact* contact);
    void EndContact(b2Contact* contact);
    // Records the contact's points, normal and velocities in its entry, for every pair, listened to
    // or not; while the world is quiet (nobody listens, nothing was ever disabled) in a log of the
    // step, without finding the pair.
    void PreSolve(b2Contact* contact);
    bool PreSolveRecordsNothing() const { return m_Quiet && !m_AnyDisabled && m_QuietGeneration == m_StepGeneration; }
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulses);
    // No contact with an entry was pre-solved in this step: post-solving would record nothing
    // (Box2D pre-solves every contact it solves in the same step).
    bool PostSolveRecordsNothing() const { return m_PreSolvedStep != m_StepCount; }

    // Marks the collider's pairs to be decided again by the next processing.
    void RecheckColliderContacts(Collider2D& collider);
    // Drops the collider's pairs without messages.
    void RemoveColliderContacts(Collider2D& collider);
    // Runs the pair states and messages: of every pair, or of one collider's pairs.
    void ProcessContacts(Collider2D* only, bool sendMessages);
    // Forces the serial or the parallel path of the whole-list processing (tests and benchmarks);
    // -1 follows the settings.
    void SetParallelOverride(int mode) { m_ParallelOverride = mode; }

    // What the bookkeeping knows of a Box2D contact: its entry index (kNoEntry, kPairFull or an
    // entry) and its pair; false when the contact is not linked.
    bool GetContactLink(const b2Contact* contact, int32_t& entryIndex, PhysicsContactPair2D*& pair) const;
    // Whether the contact is held disabled until it ends (it began again while its pair was disabled).
    bool IsContactKeptDisabled(const b2Contact* contact) const;

    // Processes one range of the pair list into its range record (a job of the parallel path).
    void ProcessRange(size_t begin, size_t end, ContactProcessingRange2D& out, bool sendMessages);

private:
    struct ContactLink
    {
        int32_t entryIndex = kNoEntry;
        PhysicsContactPair2D* pair = nullptr;
        // Kept disabled (Box2D enables every contact again at each update).
        bool keepDisabled = false;
    };

    PhysicsContactPair2D* CreatePair(const PhysicsContactPairKey2D& key);
    void RemovePair(PhysicsContactPair2D* pair);
    void CompactPair(PhysicsContactPair2D& pair);
    void FillEntry(PhysicsContactPair2D& pair, int32_t index, b2Contact* contact, bool enabled);
    void QueueChange(PhysicsContactPair2D& pair);
    void ClearChangeQueue();
    // Whether a receiver takes the pair's messages; the answer is kept until the receivers change.
    static bool IsListened(PhysicsContactPair2D& pair);
    // Brings the entries of a pair whose recording a quiet step skipped up to date: from the quiet
    // step's log when applyLog is set (main thread only), else, and for contacts the log lacks, from
    // Box2D.
    void RefreshSkippedEntries(PhysicsContactPair2D& pair, bool applyLog);
    // Writes a record into the entry as pre- or post-solving does.
    void ApplyPreSolve(PhysicsContactPair2D& pair, PhysicsContactEntry2D& entry, const ContactSolveRecord2D& record,
        uint32_t step);
    static void ApplyPostSolve(PhysicsContactPair2D& pair, PhysicsContactEntry2D& entry,
        const ContactSolveRecord2D& record);
    // Writes the quiet step's records into the entries of their pairs (of one contact only, when
    // given), as pre- and post-solving would have; the whole log is emptied.
    void ApplyQuietLog(const b2Contact* only = nullptr);
    void ApplyQuietRecord(const ContactSolveRecord2D& record);
    // Whether pre-solving records nothing now (the receivers as they are, not as at the step).
    bool IsQuietNow() const;
    // One dispatch over the ranges of a processing. Once the receivers have changed since it
    // began, the pairs passed over whose turns are still to come are collected, and each is told
    // in its turn if someone now takes its messages.
    struct DispatchContext
    {
        DispatchContext(ContactProcessingRange2D* ranges, int count, Collider2D* only);
        ContactProcessingRange2D* ranges;
        int rangeCount;
        Collider2D* only;
        uint32_t generation;
        bool collected = false;
        uint32_t removals = 0;
        dynamic_array<SkippedContactPair2D> pending;
        size_t next = 0;
    };
    void Dispatch(ContactProcessingRange2D& range, DispatchContext& context);
    void SkippedTurn(ContactProcessingRange2D& range, DispatchContext& context, uint64_t turn);
    void CollectSkipped(DispatchContext& context, uint64_t from);
    void SendSkipped(const SkippedContactPair2D& skipped, ContactProcessingRange2D& range, DispatchContext& context);
    // Gives the processing about to run its number, in each of its range records.
    void BeginProcessing(ContactProcessingRange2D* ranges, int count);
    // Processes the pair in slot i alone; true when it was removed (the last pair moved into the slot).
    bool ProcessSlot(size_t i, bool sendMessages, ContactProcessingRange2D& range);
    // All return how many pairs were listened to.
    uint32_t ProcessSerial(Collider2D* only, bool sendMessages, ContactProcessingRange2D& range);
    // Only the queued pairs, in slot order, as the whole-list pass would meet them.
    uint32_t ProcessQueued(bool sendMessages, ContactProcessingRange2D& range);
    uint32_t ProcessParallel(bool sendMessages);
    void UnlinkPairContacts(const dynamic_array<PhysicsContactPair2D*>& pairs);

    PhysicsScene2D& m_Scene;
    uint32_t m_StepCount;
    core::hash_map<PhysicsContactPairKey2D, uint32_t, PhysicsContactPairKeyHash2D> m_PairIndex;
    dynamic_array<PhysicsContactPair2D*> m_Pairs;
    typedef FixedSizeAllocator<sizeof(PhysicsContactPair2D), 16, 255> PairPool;
    PairPool* m_PairPool;
    core::hash_map<const b2Contact*, ContactLink> m_Links;
    // The pairs that began, ended or were marked since the last whole-list processing. While nobody
    // listens, every other pair is touching and unlistened, which processing leaves as it is.
    dynamic_array<PhysicsContactPair2D*> m_ChangedPairs;
    ContactProcessingRange2D m_Ranges[kMaxJobs];
    // The last step in which a contact with an entry was pre-solved: PostSolve has nothing to keep in
    // a step without one.
    uint32_t m_PreSolvedStep;
    // The last step whose pre-solving a quiet world kept in m_QuietLog instead of the entries (the
    // log is written into them when a listener comes, or when the world stops being quiet).
    uint32_t m_QuietSkippedStep;
    dynamic_array<ContactSolveRecord2D> m_QuietLog;
    // The receiver generation at which a whole-list processing found no pair listened to (valid
    // while m_Quiet holds): pre-solving a contact then has nothing to record.
    uint32_t m_QuietGeneration;
    // The receiver generation when the running step began (receivers do not change in a step).
    uint32_t m_StepGeneration;
    bool m_Quiet;
    // Set once any contact or pair of the world was disabled; the pre-solve shortcut then stays off.
    bool m_AnyDisabled;
    bool m_RangesInUse;
    int m_ParallelOverride;
    // Counts pair removals, so that a dispatch knows whether its passed-over pairs may be gone.
    uint32_t m_PairRemovals;
    uint32_t m_ProcessingCount;
};
