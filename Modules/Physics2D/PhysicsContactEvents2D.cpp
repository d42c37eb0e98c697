// The world listener's events into the contact bookkeeping: contacts beginning and ending, and
// the solver's pre- and post-solve calls, during the Box2D step.
#include "Modules/Physics2D/PhysicsContacts2D.h"

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world_callbacks.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/MessageHandler.h"

namespace
{
    // A contact's pair order: fixture A first unless fixture B's collider has the lower ID.
    struct OrderedContact2D
    {
        // Index 0 is the pair's first side and index 1 its second in all three arrays.
        Collider2D* colliders[2];
        b2Fixture* fixtures[2];
        int32_t childIndices[2];
        // True when index 0 holds the contact's fixture B. The apply methods use the pair's copy
        // of it to turn normals and velocities round.
        bool swapped;
    };

    // Returns false when either fixture has no collider, and out is then left unset, so callers
    // must test the result before they read it.
    bool OrderContact2D(b2Contact* contact, OrderedContact2D& out)
    {
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        Collider2D* ca = GetCollider2DOfFixture(a);
        Collider2D* cb = GetCollider2DOfFixture(b);
        if (!ca || !cb)
            return false;
        out.swapped = cb->GetInstanceID() < ca->GetInstanceID();
        // The XOR below exchanges the sides: with first = 1, index 0 reads 1 and index 1 reads 0;
        // with first = 0 nothing changes.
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
}

namespace
{
    // The normal of the contact's world manifold (as b2WorldManifold computes it, from A towards
    // B), without its points; the manifold has at least one point.
    b2Vec2 WorldManifoldNormal(const b2Contact& contact)
    {
        const b2Manifold& manifold = *contact.GetManifold();
        const b2Transform& xfA = contact.GetFixtureA()->GetBody()->GetTransform();
        const b2Transform& xfB = contact.GetFixtureB()->GetBody()->GetTransform();
        switch (manifold.type)
        {
            case b2Manifold::e_circles:
            {
                // This default stays when the two circle centres coincide, since a zero vector has
                // no direction to normalize.
                b2Vec2 normal(1.0f, 0.0f);
                const b2Vec2 pointA = b2Mul(xfA, manifold.localPoint);
                const b2Vec2 pointB = b2Mul(xfB, manifold.points[0].localPoint);
                if (b2DistanceSquared(pointA, pointB) > b2_epsilon * b2_epsilon)
                {
                    normal = pointB - pointA;
                    normal.Normalize();
                }
                return normal;
            }
            case b2Manifold::e_faceA: return b2Mul(xfA.q, manifold.localNormal);
            // A face normal of B points away from B, so it is negated to keep the direction from A
            // to B.
            case b2Manifold::e_faceB: return -b2Mul(xfB.q, manifold.localNormal);
        }
        return b2Vec2(1.0f, 0.0f);
    }
}

namespace
{
    // The contact's world manifold and, when asked, the bodies' velocities at its points.
    void MeasurePreSolve(const b2Contact& contact, bool velocities, ContactSolveRecord2D& out)
    {
        b2WorldManifold world;
        contact.GetWorldManifold(&world);
        out.contact = &contact;
        out.postSolve = false;
        out.pointCount = contact.GetManifold()->pointCount;
        out.normal = Vector2f(world.normal.x, world.normal.y);
        const b2Body* a = contact.GetFixtureA()->GetBody();
        const b2Body* b = contact.GetFixtureB()->GetBody();
        for (int32_t i = 0; i < out.pointCount && i < 2; ++i)
        {
            const b2Vec2& p = world.points[i];
            out.points[i] = Vector2f(p.x, p.y);
            out.separations[i] = world.separations[i];
            // ApplyPreSolve reads the velocities just for an entry's first record of a step, so a
            // later one can skip the work. The quiet log asks for them each time, because without
            // a lookup it can't tell which record is first.
            if (!velocities)
                continue;
            // The velocity of the body's material at p is its linear velocity plus the turn about
            // its centre. An angular velocity of 2 with an arm of (0, 1) adds (-2, 0).
            const b2Vec2 va = a->GetLinearVelocity() + b2Cross(a->GetAngularVelocity(), p - a->GetWorldCenter());
            const b2Vec2 vb = b->GetLinearVelocity() + b2Cross(b->GetAngularVelocity(), p - b->GetWorldCenter());
            out.velocitiesA[i] = Vector2f(va.x, va.y);
            out.velocitiesB[i] = Vector2f(vb.x, vb.y);
        }
    }

    void MeasurePostSolve(const b2Contact& contact, const b2ContactImpulse* impulses, ContactSolveRecord2D& out)
    {
        out.contact = &contact;
        out.postSolve = true;
        out.pointCount = contact.GetManifold()->pointCount;
        // Without points there is no manifold to take a normal from. ApplyPostSolve makes the same
        // test, so the unset normal is not read.
        if (out.pointCount > 0)
        {
            const b2Vec2 normal = WorldManifoldNormal(contact);
            out.normal = Vector2f(normal.x, normal.y);
        }
        // Null impulses count as none, and ApplyPostSolve then adds nothing.
        out.impulseCount = impulses ? impulses->count : 0;
        for (int32_t i = 0; i < out.impulseCount && i < 2; ++i)
        {
            out.normalImpulses[i] = impulses->normalImpulses[i];
            out.tangentImpulses[i] = impulses->tangentImpulses[i];
        }
    }
}

void PhysicsContacts2D::ApplyPreSolve(PhysicsContactPair2D& pair, PhysicsContactEntry2D& entry,
    const ContactSolveRecord2D& record, uint32_t step)
{
    // The record's normal points from fixture A to fixture B, while the entry's points from the
    // pair's second collider to its first. Unswapped, the first is A, so the normal is negated;
    // swapped, it already fits.
    const float sign = pair.swapped ? 1.0f : -1.0f;
    entry.normal = Vector2f(sign * record.normal.x, sign * record.normal.y);
    entry.pointCount = record.pointCount;
    for (int32_t i = 0; i < record.pointCount && i < 2; ++i)
    {
        entry.points[i] = record.points[i];
        entry.separations[i] = record.separations[i];
    }
    // A further pre-solve of the same step updates the geometry above and stops here. The relative
    // velocities stay those of the first call, and the impulses gathered since are not zeroed.
    if (entry.stepStamp == step)
        return;
    // The second body's velocity minus the first's, the first being the pair's first fixture's.
    const Vector2f* first = pair.swapped ? record.velocitiesB : record.velocitiesA;
    const Vector2f* second = pair.swapped ? record.velocitiesA : record.velocitiesB;
    for (int32_t i = 0; i < record.pointCount && i < 2; ++i)
    {
        entry.relativeVelocities[i] = Vector2f(second[i].x - first[i].x, second[i].y - first[i].y);
        entry.normalImpulses[i] = 0.0f;
        entry.tangentImpulses[i] = 0.0f;
    }
    // Set last, because the test above must still see the old stamp on the first call of the step.
    entry.stepStamp = step;
}

void PhysicsContacts2D::ApplyPostSolve(PhysicsContactPair2D& pair, PhysicsContactEntry2D& entry,
    const ContactSolveRecord2D& record)
{
    const float sign = pair.swapped ? 1.0f : -1.0f;
    if (record.pointCount > 0)
        entry.normal = Vector2f(sign * record.normal.x, sign * record.normal.y);
    entry.pointCount = record.pointCount;
    for (int32_t i = 0; i < record.pointCount && i < 2 && i < record.impulseCount; ++i)
    {
        // Impulses add up over the solver calls of a step: 0.5 and then 0.25 leave 0.75.
        // ApplyPreSolve zeroes them at the entry's first record of the step.
        entry.normalImpulses[i] += record.normalImpulses[i];
        entry.tangentImpulses[i] += record.tangentImpulses[i];
    }
}

bool PhysicsContacts2D::IsQuietNow() const
{
    // Quiet is a result of an earlier pass over the pairs, so it holds just while the receiver
    // generation is the one that pass began with. A contact found disabled also ends it.
    return m_Quiet && !m_AnyDisabled && m_QuietGeneration == GetMessageHandler().GetReceiverGeneration();
}

void PhysicsContacts2D::ApplyQuietRecord(const ContactSolveRecord2D& record)
{
    // The record's contact serves as a lookup key here and is not dereferenced, so a record whose
    // contact has ended in the meantime is simply passed over.
    auto it = m_Links.find(record.contact);
    if (it == m_Links.end() || it->second.entryIndex < 0 || !it->second.pair)
        return;
    PhysicsContactPair2D& pair = *it->second.pair;
    const int32_t index = it->second.entryIndex;
    if (index >= pair.entryCount)
        return;
    if (record.postSolve)
        ApplyPostSolve(pair, pair.entries[index], record);
    else
    {
        // Stamped with the step that was logged, not the current one. If the log of step 7 is
        // applied in step 8, the entry gets stamp 7, and step 8's own first pre-solve still
        // measures velocities and zeroes the impulses.
        ApplyPreSolve(pair, pair.entries[index], record, m_QuietSkippedStep);
        pair.recordedStep = m_QuietSkippedStep;
    }
}

void PhysicsContacts2D::ApplyQuietLog(const b2Contact* only)
{
    // Records are replayed in the order they were logged, so a contact's pre-solve zeroes the
    // impulses before its post-solves add to them.
    for (const ContactSolveRecord2D& record : m_QuietLog)
        if (!only || record.contact == only)
            ApplyQuietRecord(record);
    // A replay for one contact keeps the log, since the other contacts' records in it are still
    // waiting.
    if (!only)
        m_QuietLog.clear();
}

void PhysicsContacts2D::FillEntry(PhysicsContactPair2D& pair, int32_t index, b2Contact* contact, bool enabled)
{
    OrderedContact2D ordered;
    // The result is not tested here: the contact must have a collider on both fixtures, which
    // BeginContact checks before it calls this.
    OrderContact2D(contact, ordered);
    PhysicsContactEntry2D& entry = pair.entries[index];
    // Entry slots are used again after contacts end, so old data is cleared before the new
    // contact's is written.
    entry = PhysicsContactEntry2D();
    entry.enabled = enabled;
    entry.contact = contact;
    entry.fixtures[0] = ordered.fixtures[0];
    entry.fixtures[1] = ordered.fixtures[1];
    entry.childIndices[0] = ordered.childIndices[0];
    entry.childIndices[1] = ordered.childIndices[1];
    // Zero differs from a running step's count, so the contact's first pre-solve takes the full
    // path with velocities and impulses.
    entry.stepStamp = 0;
    entry.pointCount = 0;
}

void PhysicsContacts2D::BeginContact(b2Contact* contact)
{
    OrderedContact2D ordered;
    if (!contact || !OrderContact2D(contact, ordered))
        return;
    // Creates the link if the contact has none. Nothing called below adds to or erases from
    // m_Links, so the reference can be used to the end of the method.
    ContactLink& link = m_Links[contact];
    // Done before the enabled flag is read, so that the pair records the contact as disabled.
    if (link.keepDisabled)
        contact->SetEnabled(false);
    const bool enabled = contact->IsEnabled();
    m_AnyDisabled = m_AnyDisabled || !enabled;
    const bool trigger = ordered.fixtures[0]->IsSensor() || ordered.fixtures[1]->IsSensor();

    // The colliders are already in ID order, so contacts between the same two colliders reach one
    // pair whichever fixture Box2D names A.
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
        pair.entryCount = 0;
        pair.state = kContactPairEnter;
        pair.liveContactCount = 1;
        link.pair = &pair;
        // A trigger contact is linked and counted but gets no entry, as trigger messages carry a
        // collider and no contact data.
        link.entryIndex = kNoEntry;
        if (!trigger)
        {
            FillEntry(pair, 0, contact, enabled);
            link.entryIndex = 0;
            pair.entryCount = 1;
        }
        QueueChange(pair);
        // A new pair with a listener ends the quiet state, so the next ProcessContacts call goes
        // over the whole list.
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
        // A contact beyond the last entry is not counted as live. Its link holds no pair, and
        // EndContact returns for it before it lowers the count, so the two stay in balance.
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
        // Contact was lost and found again before a pass ran, so the pending exit is cancelled. An
        // unsent enter stays an enter, and a pair already announced goes back to stay without an
        // exit and a second enter.
        if (pair.state == kContactPairEnterExit)
            pair.state = kContactPairEnter;
        else if (pair.state == kContactPairExit)
            pair.state = kContactPairStay;
    }
    else
    {
        // While a pair is being rechecked, a new contact takes over the pair's enabled state
        // instead of setting it. keepDisabled lets PreSolve apply the disabled state again later.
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
    // An entry that keeps its data for the enter message takes what a quiet step logged of it.
    if (!m_QuietLog.empty() && it->second.entryIndex >= 0 && it->second.pair &&
        (it->second.pair->state == kContactPairEnter || it->second.pair->state == kContactPairEnterExit))
        ApplyQuietLog(contact);
    // A copy, because the erase below destroys the element that the iterator points to.
    const ContactLink link = it->second;
    m_Links.erase(it);
    if (link.entryIndex == kPairFull || !link.pair)
        return;
    PhysicsContactPair2D& pair = *link.pair;
    QueueChange(pair);
    --pair.liveContactCount;
    if (!pair.triggerPair && link.entryIndex >= 0 && link.entryIndex < pair.entryCount)
    {
        // The enter message has not been sent and still needs this entry's data. The null contact
        // marks the entry for CompactPair, which drops it after the pass.
        if (pair.state == kContactPairEnter || pair.state == kContactPairEnterExit)
            pair.entries[link.entryIndex].contact = nullptr;
        else
        {
            // The last entry fills the gap, so the used entries stay together. Ending entry 0 of
            // three moves entry 2 into its place, and the moved contact's link must follow or its
            // next solve would write to the wrong entry.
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
    // A pair waiting for a recheck keeps its state; ProcessRange decides from its live count
    // whether it ended.
    if (pair.liveContactCount < 1 && !pair.recheck)
    {
        // A pair that began and ended between two passes becomes EnterExit, so that both messages
        // are sent.
        if (pair.state == kContactPairEnter)
            pair.state = kContactPairEnterExit;
        else if (pair.state == kContactPairStay)
            pair.state = kContactPairExit;
    }
}

void PhysicsContacts2D::IncrementStep()
{
    // The last step's log goes into the entries when this step will record them itself; a quiet step
    // starts a log of its own.
    const bool logged = !m_QuietLog.empty();
    ++m_StepCount;
    m_StepGeneration = GetMessageHandler().GetReceiverGeneration();
    if (logged && !PreSolveRecordsNothing())
        ApplyQuietLog();
    // Empties the log in both cases: after ApplyQuietLog there is nothing left, and in a quiet
    // step the previous step's records are replaced by newer ones.
    m_QuietLog.clear();
}

void PhysicsContacts2D::PreSolve(b2Contact* contact)
{
    if (PreSolveRecordsNothing())
    {
        // No lookup: the data waits in the log for a listener, or for the world to stop being quiet.
        MeasurePreSolve(*contact, true, m_QuietLog.emplace_back());
        // Marks the newest step whose data went to the log instead of the entries.
        // RefreshSkippedEntries compares it with a pair's recordedStep to find stale entries.
        m_QuietSkippedStep = m_StepCount;
        m_PreSolvedStep = m_StepCount;
        return;
    }
    // Recording has resumed with records still waiting. They are older than this call, so they go
    // into the entries first.
    if (!m_QuietLog.empty())
        ApplyQuietLog();
    auto it = m_Links.find(contact);
    if (it == m_Links.end() || it->second.entryIndex == kPairFull || !it->second.pair)
        return;
    // Box2D enables a contact again each time it updates it, so the disabled state has to be set
    // anew before the solver looks at the contact.
    if (it->second.keepDisabled)
        contact->SetEnabled(false);
    PhysicsContactPair2D& pair = *it->second.pair;
    pair.enabled = contact->IsEnabled();
    m_AnyDisabled = m_AnyDisabled || !pair.enabled;
    const int32_t index = it->second.entryIndex;
    if (index < 0 || index >= pair.entryCount)
        return;
    // A pair keeps its contacts' data whether or not anyone listens: a receiver that appears before
    // its messages are sent (a handler adding one, a collider's disable-time processing) is told
    // what the step's solver saw.
    m_PreSolvedStep = m_StepCount;
    pair.recordedStep = m_StepCount;
    PhysicsContactEntry2D& entry = pair.entries[index];
    ContactSolveRecord2D record;
    // Velocities are measured just when this is the entry's first record of the step, the case in
    // which ApplyPreSolve uses them.
    MeasurePreSolve(*contact, entry.stepStamp != m_StepCount, record);
    ApplyPreSolve(pair, entry, record, m_StepCount);
}

void PhysicsContacts2D::PostSolve(b2Contact* contact, const b2ContactImpulse* impulses)
{
    if (PostSolveRecordsNothing())
        return;
    if (PreSolveRecordsNothing())
    {
        // Logged behind the contact's pre-solve record, so a replay meets them in solver order.
        MeasurePostSolve(*contact, impulses, m_QuietLog.emplace_back());
        return;
    }
    if (!m_QuietLog.empty())
        ApplyQuietLog();
    auto it = m_Links.find(contact);
    if (it == m_Links.end() || it->second.entryIndex < 0 || !it->second.pair)
        return;
    PhysicsContactPair2D& pair = *it->second.pair;
    const int32_t index = it->second.entryIndex;
    if (index >= pair.entryCount)
        return;
    ContactSolveRecord2D record;
    MeasurePostSolve(*contact, impulses, record);
    ApplyPostSolve(pair, pair.entries[index], record);
}
