// The base of named assets: adds the serialized name.
#pragma once

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Core/ConstantString.h"

class NamedObject : public EditorExtension
{
    LUDEX_DECLARE_OBJECT(NamedObject, EditorExtension)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~NamedObject() override;

    // The pointer is into m_Name, so do not keep it across a SetName, a read that replaces the
    // name, or the object's destruction.
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;

protected:
    ConstantString m_Name;
};
