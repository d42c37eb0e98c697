// Drives every enabled constraint once per frame ("PreLateUpdate/ConstraintManagerUpdate"): a
// constraint runs after the constraints it depends on (those on its sources and their ancestors,
// those listed before it on its object, those below it in the hierarchy), batch by batch on the
// job system, and the results are written into the constrained transforms between batches.
#pragma once

#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/Jobs/JobTypes.h"

class ConstraintManager : public BaseBehaviourManager
{
public:
    ConstraintManager();
    ~ConstraintManager() override;

    void Update() override;

private:
    JobFence m_Fence;
};

// Made at start-up; null before and after.
ConstraintManager* GetConstraintManager();
void CreateConstraintManager();
void DestroyConstraintManager();
