/*
 * Records an animator's state as frames of heap blocks and looks them up again by time. Three
 * indices into one frame vector carry the state: start and stop bound the recording, current marks
 * the frame that the next recording continues from, and they are -1 while nothing is recorded.
 * Recording advances current and moves stop onto it, whereas playback moves only current, so
 * recording after playback branches off from the frame last played.
 */
#include "Modules/Animation/AvatarPlayback.h"

#include <cstring>

#include "Modules/Animation/kinetra/BlobWrite.h"
#include "Runtime/Logging/LogAssert.h"

AvatarPlayback::AvatarPlayback(MemLabelId label) : m_Allocator(label) {}

AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

void AvatarPlayback::Init(int32_t capacity)
{
    Clear();
    m_Capacity = capacity < -1 ? -1 : capacity;
}

void AvatarPlayback::FreeFrame(Frame& frame)
{
    if (frame.avatar.memory != nullptr)
        m_Allocator.Deallocate(frame.avatar.memory);
    if (frame.controller.memory != nullptr)
        m_Allocator.Deallocate(frame.controller.memory);
    // The reset to null snapshots lets a slot pass through here twice: after a rewind, the slot at
    // the current index is freed by the truncation loop and again just before it is overwritten.
    frame = Frame();
}

void AvatarPlayback::Clear()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
    m_StartIndex = m_StopIndex = m_CurrentIndex = -1;
}

void AvatarPlayback::RecordFrame(const kinetra::animation::AvatarMemory& avatar,
    const kinetra::controller::ControllerMemory* controller, float timeStep)
{
    if (m_Capacity == -1)
    {
        LUDEX_LOG_WARNING("Could not record Animator. Frame allocation has failed.");
        return;
    }
    Frame frame;
    // Steps of 0.5 give frames at 0, 0.5 and 1.0; the step passed with the first frame is ignored.
    frame.time = m_StartIndex == -1 ? 0.0f : m_Frames[size_t(m_CurrentIndex)].time + timeStep;
    // The avatar memory holds no pointers: its bytes are the whole snapshot.
    void* block = m_Allocator.Allocate(sizeof(avatar), 16);
    if (block != nullptr)
    {
        std::memcpy(block, &avatar, sizeof(avatar));
        frame.avatar = {static_cast<kinetra::animation::AvatarMemory*>(block), sizeof(avatar)};
    }
    if (controller != nullptr)
        frame.controller.memory = kinetra::PackBlob(*controller, m_Allocator, &frame.controller.size);

    m_CurrentIndex = Next(m_CurrentIndex);
    // Once a ring is full the write lands on the oldest frame, so the start moves on. With
    // capacity 3, the fourth frame goes to index 0 and the start becomes 1.
    if (m_CurrentIndex == m_StartIndex || m_StartIndex == -1)
        m_StartIndex = Next(m_StartIndex);
    m_StopIndex = m_CurrentIndex;
    if (m_Capacity > 0)
        m_Frames.resize(size_t(m_Capacity));
    else
    {
        // After playing back an earlier frame the frames after it are not part of the new recording.
        for (size_t i = size_t(m_CurrentIndex); i < m_Frames.size(); ++i)
            FreeFrame(m_Frames[i]);
        m_Frames.resize(size_t(m_CurrentIndex) + 1);
    }
    Frame& slot = m_Frames[size_t(m_CurrentIndex)];
    FreeFrame(slot);
    // The slot takes over both blocks; Frame has no destructor, so the local copy frees nothing.
    slot = frame;
}

float AvatarPlayback::PlayFrame(float time, Snapshot<kinetra::animation::AvatarMemory>& avatar,
    Snapshot<kinetra::controller::ControllerMemory>& controller)
{
    if (m_StartIndex == -1)
        return 0.0f;
    int32_t chosen = m_StartIndex;
    // With frames at 0, 0.5 and 1.0, a time of 0.7 stops at 1.0 and keeps 0.5.
    for (int32_t i = m_StartIndex;; i = Next(i))
    {
        if (m_Frames[size_t(i)].time > time)
            break;
        chosen = i;
        if (i == m_StopIndex)
            break;
    }
    m_CurrentIndex = chosen;
    Frame& frame = m_Frames[size_t(chosen)];
    avatar = frame.avatar;
    controller = frame.controller;
    if (kinetra::controller::ControllerMemory* memory = controller.memory)
        for (uint32_t s = 0; s < memory->m_StateMachineMemory.count; ++s)
            if (kinetra::controller::StateMachineMemory* stateMachine = memory->m_StateMachineMemory[s].Get())
                stateMachine->m_ReattachBlendTrees = 1;
    return frame.time;
}

float AvatarPlayback::GetCurrentTime() const
{
    return m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(m_CurrentIndex)].time;
}

float AvatarPlayback::GetStopTime() const
{
    return m_CurrentIndex == -1 ? -1.0f : m_Frames[size_t(m_StopIndex)].time;
}
