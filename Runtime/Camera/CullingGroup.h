// The native side of a script's culling group. Only its lifetime exists so far.
#pragma once

class CullingGroup
{
public:
    CullingGroup();
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Groups alive now (tests).
    static int GetLiveCount();
};
