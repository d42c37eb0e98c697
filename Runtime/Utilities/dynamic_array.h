// Growable array whose memory carries a memory label; it can also look at memory it does not own
// (external memory is never freed or reallocated by the array).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"

namespace dynamic_array_detail
{
    constexpr const char* kSourceFile = "Runtime/Utilities/dynamic_array";

    // Elements that may be moved with memcpy/realloc.
    template<typename T>
    constexpr bool kRelocatable = std::is_trivially_copyable_v<T>;
}

template<typename T, size_t Align = alignof(T)>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef std::reverse_iterator<T*> reverse_iterator;
    typedef std::reverse_iterator<const T*> const_reverse_iterator;
    typedef size_t size_type;
    typedef T& reference;
    typedef const T& const_reference;

    dynamic_array() : m_ptr(nullptr), m_label(kMemDynamicArray), m_size(0), m_capacity(0) {}
    explicit dynamic_array(MemLabelId label) : m_ptr(nullptr), m_label(label), m_size(0), m_capacity(0) {}
    explicit dynamic_array(size_t count, MemLabelId label = kMemDynamicArray) : dynamic_array(label)
    {
        resize_initialized(count);
    }
    dynamic_array(size_t count, const T& value, MemLabelId label = kMemDynamicArray) : dynamic_array(label)
    {
        resize_initialized(count, value);
    }
    dynamic_array(std::initializer_list<T> init, MemLabelId label = kMemDynamicArray) : dynamic_array(label)
    {
        assign(init.begin(), init.end());
    }
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_label) { assign(other.begin(), other.end()); }
    dynamic_array(const dynamic_array& other, MemLabelId label) : dynamic_array(label)
    {
        assign(other.begin(), other.end());
    }
    dynamic_array(dynamic_array&& other) noexcept : dynamic_array(other.m_label) { swap(other); }
    ~dynamic_array()
    {
        destroy_range(0, m_size);
        deallocate();
    }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            if (m_label == other.m_label)
            {
                clear_dealloc();
                swap(other);
            }
            else
                assign(other.begin(), other.end());
        }
        return *this;
    }

    // Element access.
    T& operator[](size_t i) { return m_ptr[i]; }
    const T& operator[](size_t i) const { return m_ptr[i]; }
    T& front() { return m_ptr[0]; }
    const T& front() const { return m_ptr[0]; }
    T& back() { return m_ptr[m_size - 1]; }
    const T& back() const { return m_ptr[m_size - 1]; }
    T* data() { return m_ptr; }
    const T* data() const { return m_ptr; }

    iterator begin() { return m_ptr; }
    iterator end() { return m_ptr + m_size; }
    const_iterator begin() const { return m_ptr; }
    const_iterator end() const { return m_ptr + m_size; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    size_t size() const { return static_cast<size_t>(m_size); }
    bool empty() const { return m_size == 0; }
    size_t capacity() const { return static_cast<size_t>(m_capacity >> 1); }
    bool owns_data() const { return (m_capacity & 1) == 0; }
    MemLabelId get_memory_label() const { return m_label; }
    // Changes the label; only allowed while nothing is allocated.
    void set_memory_label(MemLabelId label)
    {
        if (m_ptr == nullptr || !owns_data())
            m_label = label;
    }

    // Growth: capacity 1 from empty, else doubled.
    void grow()
    {
        const size_t c = capacity();
        resize_buffer(c == 0 ? 1 : c * 2);
    }
    // Exact unless the request is below twice the capacity and exact is false.
    void reserve(size_t requested, bool exact)
    {
        const size_t c = capacity();
        if (requested <= c)
            return;
        resize_buffer((exact || requested >= c * 2) ? requested : c * 2);
    }
    void reserve(size_t requested) { reserve(requested, true); }
    // Sets exactly the given capacity (never below the size).
    void resize_buffer(size_t newCapacity);
    void shrink_to_fit()
    {
        if (capacity() > m_size)
            resize_buffer(m_size);
    }

    void push_back(const T& value)
    {
        if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= 16)
        {
            // Small plain values are copied first, so growing can never invalidate the source.
            const T copy = value;
            const uint64_t size = m_size;
            if (__builtin_expect(size >= (m_capacity >> 1), 0))
                grow();
            new (m_ptr + size) T(copy);
            m_size = size + 1;
            return;
        }
        if (m_size + 1 > capacity())
        {
            if (&value >= m_ptr && &value < m_ptr + m_size)
            {
                T copy(value);
                grow();
                new (m_ptr + m_size) T(std::move(copy));
                ++m_size;
                return;
            }
            grow();
        }
        new (m_ptr + m_size) T(value);
        ++m_size;
    }
    void push_back(T&& value)
    {
        if (m_size + 1 > capacity())
        {
            if (&value >= m_ptr && &value < m_ptr + m_size)
            {
                T moved(std::move(value));
                grow();
                new (m_ptr + m_size) T(std::move(moved));
                ++m_size;
                return;
            }
            grow();
        }
        new (m_ptr + m_size) T(std::move(value));
        ++m_size;
    }
    template<typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size + 1 > capacity())
            grow();
        T* p = new (m_ptr + m_size) T(std::forward<Args>(args)...);
        ++m_size;
        return *p;
    }
    // Appends a zero-filled (plain types) or default-constructed element and returns it.
    T& push_back()
    {
        if (m_size + 1 > capacity())
            grow();
        T* p = new (m_ptr + m_size) T();
        ++m_size;
        return *p;
    }
    void pop_back()
    {
        --m_size;
        m_ptr[m_size].~T();
    }

    // Sizes the array; new elements are value-initialised (plain types zero-filled).
    void resize_initialized(size_t n, bool doubleOnGrow = false)
    {
        if (n > capacity())
            reserve(n, !doubleOnGrow);
        if (n > m_size)
        {
            if constexpr (std::is_trivially_default_constructible_v<T>)
                std::memset(static_cast<void*>(m_ptr + m_size), 0, (n - m_size) * sizeof(T));
            else
                for (size_t i = m_size; i < n; ++i)
                    new (m_ptr + i) T();
        }
        else
            destroy_range(n, m_size);
        m_size = n;
    }
    void resize_initialized(size_t n, const T& value, bool doubleOnGrow = false)
    {
        if (n > capacity())
        {
            if (&value >= m_ptr && &value < m_ptr + m_size)
            {
                T copy(value);  // NOLINT(performance-unnecessary-copy-initialization): value is in the old buffer
                resize_initialized(n, copy, doubleOnGrow);
                return;
            }
            reserve(n, !doubleOnGrow);
        }
        for (size_t i = m_size; i < n; ++i)
            new (m_ptr + i) T(value);
        if (n < m_size)
            destroy_range(n, m_size);
        m_size = n;
    }
    // Sizes the array without initialising new elements of plain types.
    void resize_uninitialized(size_t n, bool doubleOnGrow = false)
    {
        static_assert(std::is_trivially_default_constructible_v<T>, "resize_uninitialized needs a plain element type");
        if (n > capacity())
            reserve(n, !doubleOnGrow);
        m_size = n;
    }
    void resize(size_t n) { resize_initialized(n); }
    void resize(size_t n, const T& value) { resize_initialized(n, value); }

    void clear()
    {
        destroy_range(0, m_size);
        m_size = 0;
    }
    // Frees owned memory and forgets external memory.
    void clear_dealloc()
    {
        destroy_range(0, m_size);
        deallocate();
        m_ptr = nullptr;
        m_size = 0;
        m_capacity = 0;
    }

    template<typename It>
    void assign(It first, It last)
    {
        clear();
        const size_t n = static_cast<size_t>(std::distance(first, last));
        if (n > capacity())
            reserve(n, true);
        T* p = m_ptr;
        for (; first != last; ++first, ++p)
            new (p) T(*first);
        m_size = n;
    }
    void assign(std::initializer_list<T> init) { assign(init.begin(), init.end()); }
    // Looks at [begin, end) without owning it.
    void assign_external(T* begin, T* end)
    {
        clear();
        deallocate();
        m_ptr = begin;
        m_size = static_cast<uint64_t>(end - begin);
        m_capacity = (m_size << 1) | 1;
    }

    iterator insert(const_iterator where, const T& value) { return insert(where, &value, &value + 1); }
    iterator insert(const_iterator where, size_t count, const T& value)
    {
        const size_t pos = where - m_ptr;
        T copy(value);
        make_gap(pos, count);
        for (size_t i = 0; i < count; ++i)
            new (m_ptr + pos + i) T(copy);
        return m_ptr + pos;
    }
    template<typename It>
    iterator insert(const_iterator where, It first, It last)
    {
        const size_t pos = where - m_ptr;
        const size_t count = static_cast<size_t>(std::distance(first, last));
        if (count == 0)
            return m_ptr + pos;
        dynamic_array tmp(kMemTempAlloc);
        tmp.assign(first, last);  // the source may lie inside this array
        make_gap(pos, count);
        for (size_t i = 0; i < count; ++i)
            new (m_ptr + pos + i) T(std::move(tmp[i]));
        return m_ptr + pos;
    }
    iterator erase(const_iterator where) { return erase(where, where + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        const size_t pos = first - m_ptr;
        const size_t count = last - first;
        if (count == 0)
            return m_ptr + pos;
        for (size_t i = pos; i + count < m_size; ++i)
            m_ptr[i] = std::move(m_ptr[i + count]);
        destroy_range(m_size - count, m_size);
        m_size -= count;
        return m_ptr + pos;
    }
    // Removes an element by moving the last one into its place.
    iterator erase_swap_back(const_iterator where)
    {
        const size_t pos = where - m_ptr;
        if (pos + 1 != m_size)
            m_ptr[pos] = std::move(m_ptr[m_size - 1]);
        pop_back();
        return m_ptr + pos;
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        std::swap(m_label, other.m_label);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    bool operator==(const dynamic_array& o) const
    {
        if (m_size != o.m_size)
            return false;
        for (size_t i = 0; i < m_size; ++i)
            if (!(m_ptr[i] == o.m_ptr[i]))
                return false;
        return true;
    }

private:
    static constexpr size_t kAlign = Align;

    void destroy_range(size_t from, size_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            if (owns_data())
                for (size_t i = from; i < to; ++i)
                    m_ptr[i].~T();
    }
    void deallocate()
    {
        if (m_ptr && owns_data())
            FreeWithLabel(m_ptr, m_label);
    }
    void make_gap(size_t pos, size_t count)
    {
        if (m_size + count > capacity())
            reserve(m_size + count, false);
        if constexpr (dynamic_array_detail::kRelocatable<T>)
        {
            std::memmove(static_cast<void*>(m_ptr + pos + count), m_ptr + pos, (m_size - pos) * sizeof(T));
        }
        else
        {
            for (size_t i = m_size; i-- > pos;)
            {
                new (m_ptr + i + count) T(std::move(m_ptr[i]));
                m_ptr[i].~T();
            }
        }
        m_size += count;
    }

    T* m_ptr;
    MemLabelId m_label;
    uint64_t m_size;
    uint64_t m_capacity;  // capacity << 1; bit 0: external memory
};

template<typename T, size_t A>
void dynamic_array<T, A>::resize_buffer(size_t newCapacity)
{
    if (newCapacity < m_size)
        newCapacity = m_size;
    if (!owns_data())
    {
        T* block = nullptr;
        if (newCapacity != 0)
        {
            block = static_cast<T*>(MallocInternal(newCapacity * sizeof(T), kAlign, m_label, 0,
                dynamic_array_detail::kSourceFile, __LINE__));
            if constexpr (dynamic_array_detail::kRelocatable<T>)
                std::memcpy(static_cast<void*>(block), m_ptr, m_size * sizeof(T));
            else
                for (size_t i = 0; i < m_size; ++i)
                    new (block + i) T(m_ptr[i]);
        }
        m_ptr = block;
    }
    else if constexpr (dynamic_array_detail::kRelocatable<T>)
    {
        if (newCapacity == 0)
        {
            deallocate();
            m_ptr = nullptr;
        }
        else if (m_ptr == nullptr)  // the first block: a plain allocation, not the reallocation path
            m_ptr = static_cast<T*>(MallocInternal(newCapacity * sizeof(T), kAlign, m_label, 0,
                dynamic_array_detail::kSourceFile, __LINE__));
        else
        {
            m_ptr = static_cast<T*>(ReallocInternal(m_ptr, newCapacity * sizeof(T), kAlign, m_label, 0,
                dynamic_array_detail::kSourceFile, __LINE__));
        }
    }
    else
    {
        T* block = nullptr;
        if (newCapacity != 0)
        {
            block = static_cast<T*>(MallocInternal(newCapacity * sizeof(T), kAlign, m_label, 0,
                dynamic_array_detail::kSourceFile, __LINE__));
            for (size_t i = 0; i < m_size; ++i)
            {
                new (block + i) T(std::move(m_ptr[i]));
                m_ptr[i].~T();
            }
        }
        deallocate();
        m_ptr = block;
    }
    m_capacity = static_cast<uint64_t>(newCapacity) << 1;
}
