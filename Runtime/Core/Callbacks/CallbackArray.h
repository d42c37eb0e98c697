// Fixed-capacity lists of callbacks that one part of the engine invokes at a fixed moment and that
// any other part may join or leave, also while the list is being invoked.
#pragma once

#include <cstdint>

class CallbackArrayBase
{
public:
    static constexpr uint32_t kMaxCallback = 128;

    struct Entry
    {
        void* function;
        void* userData;
        bool hasUserData;
    };

    constexpr CallbackArrayBase() : m_Entries(), m_Count(0), m_CurrentlyInvoking(nullptr), m_NeedsCompaction(false) {}
    CallbackArrayBase(const CallbackArrayBase&) = delete;
    CallbackArrayBase& operator=(const CallbackArrayBase&) = delete;

    // Entries in use, holes left by removals during an invocation included.
    uint32_t GetCount() const { return m_Count; }
    const Entry& GetEntry(uint32_t index) const { return m_Entries[index]; }
    bool IsInvoking() const { return m_CurrentlyInvoking == this; }

    // Moves the entries behind the index one place down.
    void RemoveAt(uint32_t index);
    // Removes the holes left by removals during an invocation.
    void CompactAfterInvoke();

protected:
    // Stores `function` when it is not null, else `functionWithUserData`; false when the array is full.
    bool RegisterEntry(void* function, void* functionWithUserData, void* userData);
    // Removes the first entry with this function and user data.
    void UnregisterEntry(void* function, void* userData);

    // Returns true for the outermost invocation, which owns the clean-up at its end.
    bool BeginInvoke();
    void EndInvoke(bool outermost);

    Entry m_Entries[kMaxCallback];
    uint32_t m_Count;
    CallbackArrayBase* m_CurrentlyInvoking;
    bool m_NeedsCompaction;
};

// One member of the family per argument list. An entry with user data receives it first.
template<typename... Args>
class CallbackArrayN : public CallbackArrayBase
{
public:
    typedef void (*FunctionType)(Args...);
    typedef void (*FunctionTypeWithUserData)(void* userData, Args...);

    bool Register(FunctionType function, FunctionTypeWithUserData functionWithUserData = nullptr,
        void* userData = nullptr)
    {
        return RegisterEntry(reinterpret_cast<void*>(function), reinterpret_cast<void*>(functionWithUserData),
            userData);
    }
    bool Register(FunctionTypeWithUserData functionWithUserData, void* userData)
    {
        return RegisterEntry(nullptr, reinterpret_cast<void*>(functionWithUserData), userData);
    }

    void Unregister(FunctionType function, void* userData = nullptr)
    {
        UnregisterEntry(reinterpret_cast<void*>(function), userData);
    }
    void Unregister(FunctionTypeWithUserData function, void* userData)
    {
        UnregisterEntry(reinterpret_cast<void*>(function), userData);
    }

    // Calls every entry in registration order; entries appended meanwhile are called in the same pass.
    void Invoke(Args... args)
    {
        const bool outermost = BeginInvoke();
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry& e = m_Entries[i];
            if (e.function == nullptr)
                continue;
            if (e.hasUserData)
                reinterpret_cast<FunctionTypeWithUserData>(e.function)(e.userData, args...);
            else
                reinterpret_cast<FunctionType>(e.function)(args...);
        }
        EndInvoke(outermost);
    }
};

typedef CallbackArrayN<> CallbackArray;
template<typename A1>
using CallbackArray1 = CallbackArrayN<A1>;
template<typename A1, typename A2>
using CallbackArray2 = CallbackArrayN<A1, A2>;
template<typename A1, typename A2, typename A3>
using CallbackArray3 = CallbackArrayN<A1, A2, A3>;
template<typename A1, typename A2, typename A3, typename A4>
using CallbackArray4 = CallbackArrayN<A1, A2, A3, A4>;
template<typename A1, typename A2, typename A3, typename A4, typename A5>
using CallbackArray5 = CallbackArrayN<A1, A2, A3, A4, A5>;
