#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace Scripting
{
    void RaiseEmptyNullReferenceException()
    {
        ScriptingApi::RaiseException(NewNullReferenceException());
    }

    void RaiseArgumentNullException(const char* parameterName)
    {
        ScriptingApi::RaiseException(CreateArgumentNullException(parameterName));
    }
}
