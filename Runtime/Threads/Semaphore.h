// Counting semaphore, created with count 0. Safe to signal from one thread and wait on another.
#pragma once

#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // A new semaphore with count 0 (the constructor has already made one).
    void Create();
    // Releases the semaphore; waits and signals are not allowed until Create.
    void Destroy();
    bool IsCreated() const { return m_Created; }
    // Releases the semaphore and creates a new one with count 0: pending signals are discarded.
    void Reset();

    void Signal(int count = 1);
    // Blocks until a unit is available; negative waits forever, 0 only takes a pending signal.
    // True when signalled, false on time-out.
    bool WaitForSignal(int milliseconds = -1);

private:
    sem_t m_Semaphore;
    bool m_Created;
};
