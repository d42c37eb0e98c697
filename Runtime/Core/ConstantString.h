// An immutable text in one pointer. Texts of the common-string buffer are pointed at directly;
// any other text lives in one reference-counted heap copy that assignments share.
#pragma once

#include <cstddef>

#include "Runtime/Allocator/MemoryLabels.h"

class ConstantString
{
public:
    ConstantString() : m_Text(EmptyText()) {}
    ConstantString(const char* text, MemLabelId label) : m_Text(nullptr) { Assign(text, label); }
    ConstantString(const ConstantString& other) : m_Text(nullptr) { Assign(other); }
    ~ConstantString() { Release(); }
    ConstantString& operator=(const ConstantString& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }

    void Assign(const char* text, size_t length, MemLabelId label);
    void Assign(const char* text, MemLabelId label);
    void Assign(const ConstantString& other);
    // Drops the text; the string then holds null.
    void Release();
    // Drops the text; the string then holds the empty text.
    void Reset()
    {
        Release();
        m_Text = EmptyText();
    }

    const char* c_str() const { return m_Text ? m_Text : ""; }
    const char* GetRawPointer() const { return m_Text; }
    bool empty() const { return !m_Text || m_Text[0] == 0; }
    // True for a reference-counted heap copy.
    bool IsOwned() const;
    // The shared count of a heap copy; 0 for other texts.
    int GetRefCount() const;

    static const char* EmptyText();

private:
    const char* m_Text;
};
