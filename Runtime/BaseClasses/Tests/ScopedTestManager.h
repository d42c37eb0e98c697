// A global manager made for a test and put in its manager-context slot; the previous one comes back
// when the test's object goes.
#pragma once

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"

template<class T>
class ScopedTestManager
{
public:
    explicit ScopedTestManager(int slot) : m_Slot(slot)
    {
        m_Manager = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Previous = GetManagerFromContext(slot);
        SetManagerInContext(slot, m_Manager);
    }
    ~ScopedTestManager()
    {
        SetManagerInContext(m_Slot, m_Previous);
        Object::DestroyObject(m_Manager);
    }
    ScopedTestManager(const ScopedTestManager&) = delete;
    ScopedTestManager& operator=(const ScopedTestManager&) = delete;

    T* operator->() const { return m_Manager; }
    T* Get() const { return m_Manager; }

private:
    int m_Slot;
    T* m_Manager;
    Object* m_Previous;
};
