#include "Modules/Animation/AnimatorBindings.h"

#include <cstring>

#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Utilities/CRC32.h"

namespace AnimatorBindings
{
    int32_t StringToHash(const char* utf8, size_t length)
    {
        const void* zero = std::memchr(utf8, 0, length);
        if (zero != nullptr)
            length = size_t(static_cast<const char*>(zero) - utf8);
        return int32_t(ComputeCRC32(utf8, length));
    }
}

namespace
{
    // Static: a null name hashes to 0.
    int32_t Animator_StringToHash(ScriptingStringPtr name)
    {
        StringArgumentMarshaller marshalledName(name);
        if (marshalledName.IsNull())
            return 0;
        const core::string& text = marshalledName.GetString();
        return AnimatorBindings::StringToHash(text.c_str(), text.size());
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, "LudexEngine.Animator", StringToHash, &Animator_StringToHash)
