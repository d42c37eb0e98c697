// Out-of-line members of core::basic_string.
#pragma once

#include "Runtime/Allocator/MemoryMacros.h"

namespace core
{
    template<typename C, typename S>
    void basic_string<C, S>::deallocate()
    {
        // Frees without clearing the fields, so the caller must overwrite them or be the
        // destructor. Inline and referenced text need no freeing.
        if (this->is_owned())
            FreeWithLabel(this->m_data, this->m_label);
    }

    // Leaves any old block to the caller and sets neither size nor terminator. Because m_capacity
    // shares the union with the inline characters, even the inline branch overwrites the start of
    // an inline text, so a caller that wants it must save it first.
    template<typename C, typename S>
    C* basic_string<C, S>::allocate_storage(size_t n)
    {
        if (n <= S::kInlineCapacity)
        {
            this->m_data = nullptr;
            this->m_capacity = 0;
            return this->m_inline;
        }
        this->m_data = static_cast<C*>(
            MallocInternal((n + 1) * sizeof(C), 16, this->m_label, 0, "Runtime/Core/Containers/String", __LINE__));
        this->m_capacity = n;
        return this->m_data;
    }

    template<typename C, typename S>
    void basic_string<C, S>::reallocate(size_t n)
    {
        const size_t size = this->m_size;
        // Taken only when a block stays a block; this path relies on the allocator to carry the
        // old contents and terminator over.
        if (this->is_owned() && n > S::kInlineCapacity)
        {
            this->m_data = static_cast<C*>(ReallocInternal(this->m_data, (n + 1) * sizeof(C), 16, this->m_label, 0,
                "Runtime/Core/Containers/String", __LINE__));
            this->m_capacity = n;
            return;
        }
        // Keep the old text aside while new storage is taken.
        C saved[S::kInlineCapacity + 1];
        const C* old = c_str();
        C* oldOwned = this->is_owned() ? this->m_data : nullptr;
        if (this->m_data == nullptr)
        {
            // allocate_storage writes m_capacity over the inline characters, so they are saved
            // with their terminator first.
            std::memcpy(saved, this->m_inline, (size + 1) * sizeof(C));
            old = saved;
        }
        C* dst = allocate_storage(n);
        if (dst != old)
            std::memmove(dst, old, size * sizeof(C));
        dst[size] = C();
        // The old block is the copy source, so it is freed only after the move.
        if (oldOwned)
            FreeWithLabel(oldOwned, this->m_label);
    }

    template<typename C, typename S>
    basic_string<C, S>& basic_string<C, S>::assign(const C* src, size_t length)
    {
        const C* cur = c_str();
        if (src >= cur && src < cur + this->m_size)
        {
            // Only the characters from src to the end of the text exist to be copied.
            const size_t available = this->m_size - static_cast<size_t>(src - cur);
            // For abcdef with src at index 2 and length 10, 4 characters remain and the result is
            // cdef.
            if (length > available)
                length = available;
            make_writable();
            C* p = mutable_ptr();
            // make_writable may have moved the text, so the source is found again by its offset.
            const C* s = p + (src - cur);
            if (s != p)
                std::memmove(p, s, length * sizeof(C));
            p[length] = C();
            this->m_size = length;
            return *this;
        }

        // src does not start inside the text from here on, so an owned block may be freed before
        // the new one is taken. A block that is large enough is reused even for a short text that
        // would fit inline.
        C* dst;
        if (this->is_reference())
            dst = allocate_storage(length);
        else if (this->m_data == nullptr)
            dst = length <= S::kInlineCapacity ? this->m_inline : allocate_storage(length);
        else if (length <= this->m_capacity)
            dst = this->m_data;
        else
        {
            FreeWithLabel(this->m_data, this->m_label);
            dst = allocate_storage(length);
        }
        if (length)
            std::memcpy(dst, src, length * sizeof(C));
        dst[length] = C();
        this->m_size = length;
        return *this;
    }

    template<typename C, typename S>
    basic_string<C, S>& basic_string<C, S>::assign(const basic_string& other)
    {
        if (this == &other)
            return *this;
        if (other.S::is_reference())
        {
            deallocate();
            this->m_data = other.m_data;
            this->m_capacity = 0;
            this->m_size = other.m_size;
            return *this;
        }
        return assign(other.c_str(), other.m_size);
    }

    template<typename C, typename S>
    basic_string<C, S>& basic_string<C, S>::assign_external(const C* text, size_t length)
    {
        deallocate();
        // The cast drops const only for storage: capacity 0 marks a reference, and the writing
        // methods copy it first.
        this->m_data = const_cast<C*>(text);
        this->m_capacity = 0;
        this->m_size = length;
        // m_data is already null here, so the second deallocate inside release_to_inline frees
        // nothing.
        if (text == nullptr)
            release_to_inline();
        return *this;
    }

    template<typename C, typename S>
    void basic_string<C, S>::resize_uninitialized(size_t n)
    {
        // Shrinking keeps the capacity. Characters gained by growing are left unset for the caller
        // to fill, as resize does.
        C* p = n > this->m_size ? grow_for(n) : (make_writable(), mutable_ptr());
        p[n] = C();
        this->m_size = n;
    }

    template<typename C, typename S>
    void basic_string<C, S>::resize(size_t n, C c)
    {
        const size_t old = this->m_size;
        resize_uninitialized(n);
        C* p = mutable_ptr();
        for (size_t i = old; i < n; ++i)
            p[i] = c;
    }

    template<typename C, typename S>
    basic_string<C, S>& basic_string<C, S>::append(const C* src, size_t length)
    {
        if (length == 0)
            return *this;
        const C* cur = c_str();
        if (src >= cur && src < cur + this->m_size)
        {
            // Growing may free the storage src points into, so the piece is copied out first; tmp
            // lies elsewhere and the nested call takes the plain path.
            basic_string tmp(src, length, kMemTempAlloc);
            return append(tmp.c_str(), length);
        }
        const size_t old = this->m_size;
        C* p = grow_for(old + length);
        std::memcpy(p + old, src, length * sizeof(C));
        p[old + length] = C();
        this->m_size = old + length;
        return *this;
    }

    template<typename C, typename S>
    basic_string<C, S>& basic_string<C, S>::append(size_t count, C c)
    {
        resize(this->m_size + count, c);
        return *this;
    }

    template<typename C, typename S>
    basic_string<C, S>& basic_string<C, S>::replace(size_t pos, size_t count, const C* src, size_t length)
    {
        if (pos > this->m_size)
            pos = this->m_size;
        if (count > this->m_size - pos)
            count = this->m_size - pos;
        const C* cur = c_str();
        // The shift below would move or overwrite a source inside this text.
        if (length && src >= cur && src < cur + this->m_size)
        {
            basic_string tmp(src, length, kMemTempAlloc);
            return replace(pos, count, tmp.c_str(), length);
        }
        const size_t oldSize = this->m_size;
        const size_t newSize = oldSize - count + length;
        C* p = newSize > oldSize ? grow_for(newSize) : (make_writable(), mutable_ptr());
        // Replacing 2 characters at index 1 of abcdef with XYZ makes 7: the tail def moves from
        // index 3 to 4, giving aXYZdef. The two ranges can overlap, hence memmove. The tail
        // excludes the terminator, which is written anew at newSize.
        std::memmove(p + pos + length, p + pos + count, (oldSize - pos - count) * sizeof(C));
        if (length)
            std::memcpy(p + pos, src, length * sizeof(C));
        p[newSize] = C();
        this->m_size = newSize;
        return *this;
    }

    template<typename C, typename S>
    basic_string<C, S>& basic_string<C, S>::insert(size_t pos, const C* src, size_t length)
    {
        // A position past the end is clamped by replace, so the text is then appended.
        return replace(pos, 0, src, length);
    }

    template<typename C, typename S>
    basic_string<C, S>& basic_string<C, S>::erase(size_t pos, size_t count)
    {
        // Nothing to cut leaves the string as it is: a reference is not copied.
        if (pos >= this->m_size || count == 0)
            return *this;
        return replace(pos, count, static_cast<const C*>(nullptr), 0);
    }
}
