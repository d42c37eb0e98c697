// Shared pieces of the sound layer: the intrusive list, the user-data record of kit objects, the
// main-thread guard and the report of failed kit calls.
#pragma once

#include <cstdint>

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

// A node of an intrusive doubly linked list; a list is a head node whose owner is null.
template<typename T>
struct SoundListNode
{
    SoundListNode* prev;
    SoundListNode* next;
    T* owner;

    explicit SoundListNode(T* o = nullptr) : prev(this), next(this), owner(o) {}
    SoundListNode(const SoundListNode&) = delete;
    SoundListNode& operator=(const SoundListNode&) = delete;
    ~SoundListNode() { Unlink(); }

    bool IsLinked() const { return next != this; }
    bool Empty() const { return next == this; }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    // Links node just before this one (at the back when this is a list head).
    void InsertBefore(SoundListNode& node)
    {
        if (&node == this)
            return;
        node.Unlink();
        node.next = this;
        node.prev = prev;
        prev->next = &node;
        prev = &node;
    }
    // Detaches every node of a list head without touching their owners.
    void DetachAll()
    {
        while (!Empty())
            next->Unlink();
    }
};

// What a kit object's user-data pointer points at; the tag tells the owner's type.
struct SoundUserData
{
    uint32_t tag;
    void* owner;
    const char* typeText;
};

uint32_t SoundUserDataTag(const char* typeText);
extern const char* const kSoundHandleUserDataText;
extern const char* const kSoundChannelUserDataText;

// Logs "Function %s may only be called from main thread!" off the main thread; false there.
bool CheckSoundMainThread(const char* signature);
#define SOUND_MAIN_THREAD_GUARD() CheckSoundMainThread(__PRETTY_FUNCTION__)

// IDs of clips: a process-wide counter (any thread) that skips 0 when it wraps.
uint32_t NextSoundID();
// Moves the counter, so that tests reach its wrap.
void SetSoundIDCounter(uint32_t value);
// Told the ID of a clip when it is destroyed (main thread).
CallbackArray1<uint32_t>& SoundDestroyedCallbacks();

// Logs a failed kit call as "<file>(<line>) : Error executing <call> (<kit text>)".
FMOD_RESULT CheckFMODResult(FMOD_RESULT result, const char* file, int line, const char* call);
#define SOUND_CHECK_AT(file, expr) CheckFMODResult((expr), (file), __LINE__, #expr)
#define SOUND_CHECK_TEXT(file, expr, text) CheckFMODResult((expr), (file), __LINE__, (text))
