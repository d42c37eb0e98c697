// The class attributes that script classes carry for the engine's component, update and start-up
// rules, and the queries the engine makes of them when it loads a script class.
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

        void _ctor(System::Type* requiredComponent) { m_Type0 = requiredComponent; }
        void _ctor(System::Type* requiredComponent, System::Type* requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }
    };

    // The default place of a script class in the update order.
    struct DefaultExecutionOrder : System::Attribute
    {
        int32_t m_Order;

        void _ctor(int32_t order) { m_Order = order; }
        int32_t get_order() { return m_Order; }
    };

    // Runs the script in edit mode too (execute mode 2).
    struct ExecuteAlways : System::Attribute
    {
    };
    // The older form (execute mode 1).
    struct ExecuteInEditMode : System::Attribute
    {
    };
    struct ExcludeFromObjectFactoryAttribute : System::Attribute
    {
    };
    struct ExcludeFromPresetAttribute : System::Attribute
    {
    };

    // A static method the engine runs at start-up: load type 0 after the first scene loaded.
    struct RuntimeInitializeOnLoadMethodAttribute : System::Attribute
    {
        int32_t m_LoadType;

        void _ctor() { m_LoadType = 0; }
        void _ctor(int32_t loadType) { m_LoadType = loadType; }
        int32_t get_loadType() { return m_LoadType; }
        void set_loadType(int32_t value) { m_LoadType = value; }
    };

    namespace Scripting
    {
        // Keeps a member that only reflection reaches.
        struct PreserveAttribute : System::Attribute
        {
        };
    }

    // What the engine asks of a script class's attributes; each walk stops before MonoBehaviour.
    struct AttributeHelperEngine : System::Object
    {
        // The class nearest to MonoBehaviour that declares DisallowMultipleComponent itself, or null.
        static System::Type* GetParentTypeDisallowingMultipleInclusion(System::Type* type);
        // The declared RequireComponent types, the type's own first; null without any. A single
        // attribute on a class right below MonoBehaviour gives its three slots as they are.
        static ostrel::Array<ostrel::Ref<System::Type>>* GetRequiredComponents(System::Type* klass);
        // The first non-zero execute mode up the chain, else 0.
        static int32_t CheckIsEditorScript(System::Type* klass);
        // 2 for ExecuteAlways, 1 for ExecuteInEditMode, declared on the class itself; else 0.
        static int32_t GetExecuteMode(System::Type* klass);
        // The order of the nearest DefaultExecutionOrder, inherited ones included; else 0.
        static int32_t GetDefaultExecutionOrderFor(System::Type* klass);
    };
}
