// The engine string: short texts inline (up to 15 characters), longer ones in a labelled heap
// block, or a reference to text owned elsewhere (never written through, never freed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "Runtime/Allocator/MemoryLabels.h"

namespace core
{
    // The state is read from m_data first: while the text is inline, the union holds its
    // characters and m_capacity has no meaning. Non-null data with capacity 0 is a reference, and
    // non-null data with a capacity is an owned block. Copying the raw bytes is enough to move a
    // string, because no member points into the object itself.
    template<typename TChar>
    struct StringStorageDefault
    {
        // One slot of the 16 bytes is kept for the terminator: 15 characters remain for char, and
        // 16 / 2 - 1 = 7 for char16_t.
        static constexpr size_t kInlineCapacity = 16 / sizeof(TChar) - 1;

        TChar* m_data;  // null while the text is inline
        union
        {
            size_t m_capacity;  // 0 in the reference state
            TChar m_inline[16 / sizeof(TChar)];
        };
        size_t m_size;
        MemLabelId m_label;

        bool is_inline() const { return m_data == nullptr; }
        bool is_reference() const { return m_data != nullptr && m_capacity == 0; }
        bool is_owned() const { return m_data != nullptr && m_capacity != 0; }
    };

    template<typename TChar, typename TStorage = StringStorageDefault<TChar>>
    class basic_string : private TStorage
    {
    public:
        typedef TChar value_type;
        typedef size_t size_type;
        typedef TChar* iterator;
        typedef const TChar* const_iterator;
        static constexpr size_t npos = static_cast<size_t>(-1);

        explicit basic_string(MemLabelId label = kMemString) { init(label); }
        basic_string(const TChar* text, MemLabelId label = kMemString)
        {
            // init must come before assign, which reads m_data and m_size to find the current
            // text. A null text becomes the empty string here.
            init(label);
            assign(text, text ? traits_length(text) : 0);
        }
        basic_string(const TChar* text, size_t length, MemLabelId label = kMemString)
        {
            init(label);
            assign(text, length);
        }
        basic_string(std::basic_string_view<TChar> view, MemLabelId label = kMemString)
        {
            init(label);
            assign(view.data(), view.size());
        }
        basic_string(size_t count, TChar c, MemLabelId label = kMemString)
        {
            init(label);
            resize(count, c);
        }
        // Copying a reference yields another reference to the same outside text, so the lifetime
        // rule of assign_external passes on to the copy.
        basic_string(const basic_string& other)
        {
            init(other.m_label);
            assign(other);
        }
        // Goes through the pointer overload of assign, so the characters are copied even when
        // other is a reference.
        basic_string(const basic_string& other, MemLabelId label)
        {
            init(label);
            assign(other.data(), other.size());
        }
        basic_string(basic_string&& other) noexcept
        {
            init(other.m_label);
            // The fresh string is empty and inline, so after the swap other is a valid empty
            // string.
            swap(other);
        }
        ~basic_string() { deallocate(); }

        basic_string& operator=(const basic_string& other) { return assign(other); }
        basic_string& operator=(basic_string&& other) noexcept
        {
            if (this != &other)
            {
                // swap exchanges the labels too, so it is used only when they are equal; the
                // source then holds this string's former text. Otherwise the text is assigned,
                // this string keeps its label and the source keeps its text.
                if (other.m_label == this->m_label)
                    swap(other);
                else
                    assign(other);
            }
            return *this;
        }
        basic_string& operator=(const TChar* text) { return assign(text, traits_length(text)); }
        basic_string& operator=(std::basic_string_view<TChar> view) { return assign(view.data(), view.size()); }
        basic_string& operator=(TChar c) { return assign(&c, 1); }

        // Copies length characters; text inside this string's own text is shifted down in place.
        basic_string& assign(const TChar* src, size_t length);
        // Shares the text of a string in the reference state instead of copying it.
        basic_string& assign(const basic_string& other);
        basic_string& assign(const TChar* text) { return assign(text, traits_length(text)); }
        basic_string& assign(size_t count, TChar c)
        {
            clear();
            resize(count, c);
            return *this;
        }
        // Refers to text owned elsewhere without copying it. The text must outlive the string and
        // be terminated for c_str() to be usable.
        basic_string& assign_external(const TChar* text, size_t length);
        basic_string& assign_external(const TChar* text) { return assign_external(text, traits_length(text)); }

        // Works in all three states, but a reference made from unterminated text has no NUL at its
        // end; view() relies on the size instead.
        const TChar* c_str() const { return this->m_data ? this->m_data : this->m_inline; }
        const TChar* data() const { return c_str(); }
        // Non-const access first turns a reference into a private copy, which may allocate and
        // leaves pointers taken earlier aimed at the outside text. Read through a const string to
        // keep the reference.
        TChar* data()
        {
            make_writable();
            return mutable_ptr();
        }
        size_t size() const { return this->m_size; }
        size_t length() const { return this->m_size; }
        bool empty() const { return this->m_size == 0; }
        size_t capacity() const { return this->m_data ? this->m_capacity : TStorage::kInlineCapacity; }
        MemLabelId get_memory_label() const { return this->m_label; }
        // Also true for inline text, which the object holds itself.
        bool owns_data() const { return !this->is_reference(); }
        bool is_inline() const { return TStorage::is_inline(); }
        bool is_reference() const { return TStorage::is_reference(); }

        const TChar& operator[](size_t i) const { return c_str()[i]; }
        TChar& operator[](size_t i)
        {
            make_writable();
            return mutable_ptr()[i];
        }
        const TChar& front() const { return c_str()[0]; }
        const TChar& back() const { return c_str()[this->m_size - 1]; }
        TChar& back()
        {
            make_writable();
            return mutable_ptr()[this->m_size - 1];
        }

        const_iterator begin() const { return c_str(); }
        const_iterator end() const { return c_str() + this->m_size; }
        // Both mutable ends make the text private before returning, so a begin and end pair points
        // into the same storage.
        iterator begin()
        {
            make_writable();
            return mutable_ptr();
        }
        iterator end()
        {
            make_writable();
            return mutable_ptr() + this->m_size;
        }

        operator std::basic_string_view<TChar>() const { return std::basic_string_view<TChar>(c_str(), this->m_size); }
        std::basic_string_view<TChar> view() const { return std::basic_string_view<TChar>(c_str(), this->m_size); }

        void clear()
        {
            // A reference is dropped directly, since resize_uninitialized would first copy the
            // outside text only to cut it. An owned block stays allocated for reuse.
            if (this->is_reference())
                release_to_inline();
            else
                resize_uninitialized(0);
        }
        void reserve(size_t n)
        {
            // A reference becomes private even for a small n, and taking the larger of n and the
            // size keeps the text whole: with 20 referenced characters, reserve(4) allocates room
            // for 20.
            if (n > capacity() || this->is_reference())
                reallocate(n > this->m_size ? n : this->m_size);
        }
        void resize(size_t n) { resize(n, TChar()); }
        void resize(size_t n, TChar c);
        void resize_uninitialized(size_t n);
        void shrink_to_fit()
        {
            // A size within the inline capacity brings the text back into the object and frees the
            // block: capacity 40 with 10 characters ends inline.
            if (this->is_owned() && this->m_capacity > this->m_size)
                reallocate(this->m_size);
        }

        basic_string& append(const TChar* src, size_t length);
        basic_string& append(const TChar* text) { return append(text, traits_length(text)); }
        basic_string& append(const basic_string& s) { return append(s.c_str(), s.size()); }
        basic_string& append(std::basic_string_view<TChar> v) { return append(v.data(), v.size()); }
        basic_string& append(size_t count, TChar c);
        basic_string& operator+=(const basic_string& s) { return append(s.c_str(), s.size()); }
        basic_string& operator+=(const TChar* text) { return append(text); }
        basic_string& operator+=(std::basic_string_view<TChar> v) { return append(v.data(), v.size()); }
        basic_string& operator+=(TChar c)
        {
            push_back(c);
            return *this;
        }
        // c is passed by value, so push_back(s[0]) survives a reallocation of s.
        void push_back(TChar c) { append(&c, 1); }
        void pop_back()
        {
            // On an empty string nothing happens, which keeps the size from wrapping below zero.
            if (this->m_size)
                resize_uninitialized(this->m_size - 1);
        }

        basic_string& insert(size_t pos, const TChar* src, size_t length);
        basic_string& insert(size_t pos, const basic_string& s) { return insert(pos, s.c_str(), s.size()); }
        basic_string& insert(size_t pos, const TChar* text) { return insert(pos, text, traits_length(text)); }
        basic_string& insert(size_t pos, size_t count, TChar c)
        {
            basic_string tmp(count, c, kMemTempAlloc);
            return insert(pos, tmp.c_str(), count);
        }
        basic_string& erase(size_t pos = 0, size_t count = npos);
        iterator erase(const_iterator it)
        {
            // Kept as an index, because erasing from a reference moves the text to private storage
            // and the old pointer no longer leads into it.
            size_t pos = it - c_str();
            erase(pos, 1);
            return mutable_ptr() + pos;
        }
        basic_string& replace(size_t pos, size_t count, const TChar* src, size_t length);
        basic_string& replace(size_t pos, size_t count, const basic_string& s)
        {
            return replace(pos, count, s.c_str(), s.size());
        }
        basic_string& replace(size_t pos, size_t count, const TChar* text)
        {
            return replace(pos, count, text, traits_length(text));
        }

        basic_string substr(size_t pos = 0, size_t count = npos) const
        {
            // A start past the end gives an empty result instead of an error. Comparing count with
            // the remaining size avoids adding pos and npos, which would overflow: size 5, pos 3
            // and count npos give 2 characters.
            if (pos > this->m_size)
                pos = this->m_size;
            if (count > this->m_size - pos)
                count = this->m_size - pos;
            return basic_string(c_str() + pos, count, this->m_label);
        }

        size_t find(const TChar* s, size_t pos, size_t n) const { return view().find(s, pos, n); }
        size_t find(const TChar* s, size_t pos = 0) const { return view().find(s, pos); }
        size_t find(const basic_string& s, size_t pos = 0) const { return view().find(s.view(), pos); }
        size_t find(TChar c, size_t pos = 0) const { return view().find(c, pos); }
        size_t rfind(const TChar* s, size_t pos = npos) const { return view().rfind(s, pos); }
        size_t rfind(const basic_string& s, size_t pos = npos) const { return view().rfind(s.view(), pos); }
        size_t rfind(TChar c, size_t pos = npos) const { return view().rfind(c, pos); }
        size_t find_first_of(const TChar* s, size_t pos = 0) const { return view().find_first_of(s, pos); }
        size_t find_first_of(TChar c, size_t pos = 0) const { return view().find_first_of(c, pos); }
        size_t find_last_of(const TChar* s, size_t pos = npos) const { return view().find_last_of(s, pos); }
        size_t find_last_of(TChar c, size_t pos = npos) const { return view().find_last_of(c, pos); }
        size_t find_first_not_of(const TChar* s, size_t pos = 0) const { return view().find_first_not_of(s, pos); }
        size_t find_last_not_of(const TChar* s, size_t pos = npos) const { return view().find_last_not_of(s, pos); }
        bool starts_with(std::basic_string_view<TChar> v) const { return view().starts_with(v); }
        bool ends_with(std::basic_string_view<TChar> v) const { return view().ends_with(v); }
        bool contains(std::basic_string_view<TChar> v) const { return view().find(v) != npos; }

        int compare(std::basic_string_view<TChar> v) const { return view().compare(v); }
        int compare(const TChar* text) const { return view().compare(text); }

        void swap(basic_string& other) noexcept
        {
            // A raw byte exchange carries text, state and label together, so a block stays with
            // the label it is freed under. tmp is bare storage without a freeing destructor, so
            // nothing is released here.
            TStorage tmp;
            std::memcpy(static_cast<void*>(&tmp), static_cast<const TStorage*>(this), sizeof(TStorage));
            std::memcpy(static_cast<void*>(static_cast<TStorage*>(this)), static_cast<const TStorage*>(&other),
                sizeof(TStorage));
            std::memcpy(static_cast<void*>(static_cast<TStorage*>(&other)), &tmp, sizeof(TStorage));
        }

        // Storage allocation: below 16 characters the text is inline, otherwise a block of exactly
        // length + 1 characters. Contents are not preserved.
        void set_label(MemLabelId label)
        {
            // The swap also hands the old label to tmp, whose destructor then frees the old block
            // under it. Inline and referenced text have no block of their own, so changing the
            // label is enough.
            if (this->is_owned())
            {
                basic_string tmp(*this, label);
                swap(tmp);
            }
            else
                this->m_label = label;
        }

    private:
        static size_t traits_length(const TChar* s) { return std::char_traits<TChar>::length(s); }
        // Does not check for a reference: code that writes through the result must have made the
        // text private first, or it would alter outside text.
        TChar* mutable_ptr() { return this->m_data ? this->m_data : this->m_inline; }

        // Sets the fields without freeing anything, so it is for constructors only.
        void init(MemLabelId label)
        {
            this->m_data = nullptr;
            std::memset(this->m_inline, 0, sizeof(this->m_inline));
            this->m_size = 0;
            this->m_label = label;
        }
        void deallocate();
        void release_to_inline()
        {
            deallocate();
            this->m_data = nullptr;
            this->m_capacity = 0;
            this->m_inline[0] = TChar();
            this->m_size = 0;
        }
        // Gives the string a destination of room for n characters (contents not kept).
        TChar* allocate_storage(size_t n);
        // Keeps the current contents in storage of room for n >= size characters.
        void reallocate(size_t n);
        // A reference becomes a private copy before anything writes to it.
        void make_writable()
        {
            // Up to the inline capacity the copy lands in the object; a longer one gets a block of
            // exactly its size.
            if (this->is_reference())
                reallocate(this->m_size);
        }
        // Room for n characters keeping contents, doubling when it must grow.
        TChar* grow_for(size_t n)
        {
            // Must come first: a reference reports capacity 0, and its real room is known only
            // once it is private.
            make_writable();
            size_t cap = capacity();
            if (n > cap)
            {
                // Inline char text growing from 15 to 16 characters gets room for 30, while growth
                // to 50 gets exactly 50. Doubling keeps reallocations few over many small appends.
                size_t doubled = cap * 2;
                reallocate(n > doubled ? n : doubled);
            }
            return mutable_ptr();
        }
    };

    typedef basic_string<char, StringStorageDefault<char>> string;
    typedef basic_string<char16_t, StringStorageDefault<char16_t>> u16string;

    // Builds a string under a given label.
    inline string string_with_label(MemLabelId label, const char* text = "")
    {
        return string(text, label);
    }
    // A string that refers to static or outside text without copying it.
    inline string string_ref(const char* text, MemLabelId label = kMemString)
    {
        string s(label);
        // Returning s keeps the reference state, whether it is built in place or moved. The first
        // mutable access to the result, even a non-const begin(), copies the text.
        s.assign_external(text);
        return s;
    }

    // Compares size and characters only; storage state and label play no part. C++20 also derives
    // !=, and the reversed order for the pointer and view forms, from these operators.
    template<typename C, typename S>
    inline bool operator==(const basic_string<C, S>& a, const basic_string<C, S>& b)
    {
        return a.view() == b.view();
    }
    template<typename C, typename S>
    inline bool operator==(const basic_string<C, S>& a, const C* b)
    {
        return a.view() == std::basic_string_view<C>(b);
    }
    template<typename C, typename S>
    inline bool operator==(const basic_string<C, S>& a, std::basic_string_view<C> b)
    {
        return a.view() == b;
    }
    template<typename C, typename S>
    inline auto operator<=>(const basic_string<C, S>& a, const basic_string<C, S>& b)
    {
        return a.view() <=> b.view();
    }
    template<typename C, typename S>
    inline auto operator<=>(const basic_string<C, S>& a, const C* b)
    {
        return a.view() <=> std::basic_string_view<C>(b);
    }

    template<typename C, typename S>
    inline basic_string<C, S> operator+(const basic_string<C, S>& a, const basic_string<C, S>& b)
    {
        basic_string<C, S> r(a.get_memory_label());
        // Reserving the sum first means at most one allocation for the result: 10 and 12
        // characters need one block for 22.
        r.reserve(a.size() + b.size());
        r.append(a);
        r.append(b);
        return r;
    }
    template<typename C, typename S>
    inline basic_string<C, S> operator+(const basic_string<C, S>& a, const C* b)
    {
        // If a is a reference, r shares its text until append adds something and makes a private
        // copy; with an empty b, r stays a reference.
        basic_string<C, S> r(a);
        r.append(b);
        return r;
    }
    template<typename C, typename S>
    inline basic_string<C, S> operator+(const C* a, const basic_string<C, S>& b)
    {
        basic_string<C, S> r(a, b.get_memory_label());
        r.append(b);
        return r;
    }
    template<typename C, typename S>
    inline basic_string<C, S> operator+(const basic_string<C, S>& a, C b)
    {
        basic_string<C, S> r(a);
        r.push_back(b);
        return r;
    }
}

namespace std
{
    template<typename C, typename S>
    struct hash<core::basic_string<C, S>>
    {
        // Hashing the view makes equal texts hash alike whatever their storage or label, which
        // unordered containers need to agree with ==.
        size_t operator()(const core::basic_string<C, S>& s) const
        {
            return std::hash<std::basic_string_view<C>>()(s.view());
        }
    };
}

#include "Runtime/Core/Containers/String.inl.h"
