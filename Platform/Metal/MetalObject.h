// The Metal stand-in's objects: reference counted, and a null reference stands for nil (see Metal.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace mtl
{
    class Object
    {
    public:
        Object() = default;
        Object(const Object&) = delete;
        Object& operator=(const Object&) = delete;
        virtual ~Object() = default;

        void retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
        void release()
        {
            if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
        }
        int retainCount() const { return m_RefCount.load(std::memory_order_acquire); }
        const std::string& label() const { return m_Label; }
        void setLabel(const std::string& label)
        {
            if (!m_IsNil)
                m_Label = label;
        }
        // The object stands for nil: it ignores every message.
        bool isNil() const { return m_IsNil; }
        // Used once by each class's Nil().
        void MarkAsNil() { m_IsNil = true; }

    private:
        bool m_IsNil = false;

    private:
        std::atomic<int> m_RefCount{1};
        std::string m_Label;
    };

    // A strong reference. Calls through a null one reach T's nil object, which does nothing.
    template<typename T>
    class Ref
    {
    public:
        Ref() = default;
        Ref(std::nullptr_t) {}
        // Takes over the reference of a newly made object.
        static Ref Adopt(T* object)
        {
            Ref ref;
            ref.m_Object = object;
            return ref;
        }
        Ref(const Ref& other) : m_Object(other.m_Object)
        {
            if (m_Object)
                m_Object->retain();
        }
        Ref(Ref&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
        // A reference to a derived class's object.
        template<typename U>
        Ref(const Ref<U>& other) : m_Object(other.get())
        {
            if (m_Object)
                m_Object->retain();
        }
        Ref& operator=(Ref other) noexcept
        {
            T* old = m_Object;
            m_Object = other.m_Object;
            other.m_Object = old;
            return *this;
        }
        ~Ref()
        {
            if (m_Object)
                m_Object->release();
        }
        T* get() const { return m_Object; }
        T* operator->() const { return m_Object ? m_Object : &T::Nil(); }
        explicit operator bool() const { return m_Object != nullptr; }
        bool operator==(const Ref& other) const { return m_Object == other.m_Object; }
        bool operator!=(const Ref& other) const { return m_Object != other.m_Object; }

    private:
        T* m_Object = nullptr;
    };

    template<typename T, typename... Args>
    Ref<T> Make(Args&&... args)
    {
        return Ref<T>::Adopt(new T(static_cast<Args&&>(args)...));
    }

    // The same object seen as the class it is known to be.
    template<typename T, typename U>
    Ref<T> RefCast(const Ref<U>& ref)
    {
        if (ref)
            ref.get()->retain();
        return Ref<T>::Adopt(static_cast<T*>(ref.get()));
    }
}
