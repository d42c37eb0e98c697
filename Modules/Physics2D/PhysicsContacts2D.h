// A world's contact bookkeeping: the step number now; the collider pairs, their enter, stay and
// exit states and the collision and trigger messages are built with the contact messages, which
// fill in the operations below.
#pragma once

#include <cstdint>

class Collider2D;
class PhysicsScene2D;

class PhysicsContacts2D
{
public:
    explicit PhysicsContacts2D(PhysicsScene2D& scene) : m_Scene(scene), m_StepCount(0) {}

    void IncrementStep() { ++m_StepCount; }
    uint32_t GetStepCount() const { return m_StepCount; }
    PhysicsScene2D& GetScene() const { return m_Scene; }

    // Marks the collider's pairs to be decided again by the next processing.
    void RecheckColliderContacts(Collider2D&) {}
    // Drops the collider's pairs without messages.
    void RemoveColliderContacts(Collider2D&) {}
    // Runs the pair states and messages: of every pair, or of one collider's pairs.
    void ProcessContacts(Collider2D* /*only*/, bool /*sendMessages*/) {}

private:
    PhysicsScene2D& m_Scene;
    uint32_t m_StepCount;
};
