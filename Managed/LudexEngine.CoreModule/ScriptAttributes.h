// The class attributes that script classes carry for the engine's component and update rules.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine
{
    struct DisallowMultipleComponent : System::Attribute
    {
    };

    // Up to three component types that a component needs on its game object.
    struct RequireComponent : System::Attribute
    {
        ostrel::Ref<System::Type> m_Type0;
        ostrel::Ref<System::Type> m_Type1;
        ostrel::Ref<System::Type> m_Type2;
    };

    // The default place of a script class in the update order.
    struct DefaultExecutionOrder : System::Attribute
    {
        int32_t m_Order;
    };
}
