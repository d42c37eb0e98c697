// An asset of text or binary content that scripts read as a string or as bytes; the base of the
// script asset, which keeps its script text in the same field.
#pragma once

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/Containers/String.h"

class TextAsset : public NamedObject
{
    LUDEX_DECLARE_OBJECT(TextAsset, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Script(kMemString) {}
    ~TextAsset() override;

    // Any bytes, zeros included.
    void SetText(const core::string& text) { m_Script = text; }
    const core::string& GetText() const { return m_Script; }
    // A new managed byte array with every byte of the text, in order.
    ScriptingArrayPtr GetBytes() const;

protected:
    core::string m_Script;
};
