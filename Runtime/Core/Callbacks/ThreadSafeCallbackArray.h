// A callback array that any thread may invoke while another thread registers and unregisters.
// One lock covers registration, removal and the whole invocation, so an entry is called exactly
// once per pass while registered and never after its removal has returned. The lock is recursive:
// a callback may register or unregister on the array it is called from.
#pragma once

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Threads/Mutex.h"

template<typename... Args>
class ThreadSafeCallbackArray
{
public:
    typedef CallbackArrayN<Args...> ArrayType;
    typedef typename ArrayType::FunctionType FunctionType;
    typedef typename ArrayType::FunctionTypeWithUserData FunctionTypeWithUserData;

    bool Register(FunctionType function, FunctionTypeWithUserData functionWithUserData = nullptr,
        void* userData = nullptr)
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Array.Register(function, functionWithUserData, userData);
    }
    bool Register(FunctionTypeWithUserData functionWithUserData, void* userData)
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Array.Register(functionWithUserData, userData);
    }
    void Unregister(FunctionType function, void* userData = nullptr)
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Array.Unregister(function, userData);
    }
    void Unregister(FunctionTypeWithUserData function, void* userData)
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Array.Unregister(function, userData);
    }
    void Invoke(Args... args)
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Array.Invoke(args...);
    }
    uint32_t GetCount()
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Array.GetCount();
    }

private:
    Mutex m_Mutex;
    ArrayType m_Array;
};
