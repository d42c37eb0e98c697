// The key a serialized UI field was stored under before; written after the field's line in its class
// declaration. A field may list several, read in order when stored data lacks the field's own key.
#pragma once

#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

#define UI_FORMER_KEY(key) \
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Serialization::FormerlySerializedAsAttribute, \
        attribute->m_oldName = ostrel::NewString(key))
