// Creation of textures off the device thread: a job thread borrows an OpenGL ES context of the main
// context's share group from a small pool, creates and fills the texture there and finishes the GL
// work before it hands the context back; the device thread then registers the texture under its ID.
#pragma once

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

class ApiGLES;

class UploadContextsGLES
{
public:
    // A pooled context with the entry points of its own ApiGLES (shadow off).
    struct Lease
    {
        void* context = nullptr;
        ApiGLES* api = nullptr;
        void* previous = nullptr;  // the borrowing thread's context, made current again on release
    };

    UploadContextsGLES();
    ~UploadContextsGLES();
    UploadContextsGLES(const UploadContextsGLES&) = delete;
    UploadContextsGLES& operator=(const UploadContextsGLES&) = delete;

    // The context current on the calling thread heads the share group; false without one.
    bool Start(const ApiGLES& main);
    // Whether a context can be lent; makes the first one when none exists yet. Any thread.
    bool IsAvailable();
    // A context of the pool made current on the calling thread; null when none can be made.
    Lease* Acquire();
    // Waits for the context's GL work to finish (so that the main context sees whole textures),
    // makes the borrower's previous context current again and returns the lease to the pool.
    void Release(Lease* lease);
    size_t GetContextCount() const;

private:
    Lease* MakeLease();

    mutable Mutex m_Mutex;
    const ApiGLES* m_Main = nullptr;
    void* m_Share = nullptr;
    bool m_Failed = false;
    dynamic_array<Lease*> m_Free;
    dynamic_array<Lease*> m_All;
};
