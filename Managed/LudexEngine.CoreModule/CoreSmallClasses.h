// Small classes of the core module that the engine, reflection or other API classes rely on:
// attributes that only record their arguments, the type-redirection helpers the engine calls when a
// serialized script names a type that moved, the list helpers of the allocation-free members, the
// iOS notification handles and a stack of objects.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine
{
    // A context-menu item on a script's method.
    struct ContextMenu : System::Attribute
    {
        ostrel::Ref<System::String> menuItem;
        bool validate;
        int32_t priority;

        void _ctor(System::String* itemName) { _ctor(itemName, false, 1000000); }
        void _ctor(System::String* itemName, bool isValidateFunction) { _ctor(itemName, isValidateFunction, 1000000); }
        void _ctor(System::String* itemName, bool isValidateFunction, int32_t itemPriority)
        {
            menuItem = itemName;
            validate = isValidateFunction;
            priority = itemPriority;
        }
    };

    // The asset-creation menu entry of a data class.
    struct AssetCreationMenuAttribute : System::Attribute
    {
        ostrel::Ref<System::String> m_MenuName;
        ostrel::Ref<System::String> m_FileName;
        int32_t m_Order;

        void _ctor() {}
        void set_menuName(System::String* value) { m_MenuName = value; }
        void set_fileName(System::String* value) { m_FileName = value; }
        void set_order(int32_t value) { m_Order = value; }
    };

    struct ScriptingUtility : System::Object
    {
        // The engine calls it to prove that managed code runs.
        static bool IsManagedCodeWorking() { return true; }
    };

    struct NoAllocHelpers : System::Object
    {
        // 0 for null, else the array's length.
        static int32_t LengthOrZero(System::Array* array);
        // The list's storage array: its length is the list's capacity, not its count.
        static System::Array* ExtractArrayFromList(System::Object* list);
    };

    namespace Scripting::APIUpdating
    {
        // Where a class was before it moved: its old class name, namespace or assembly.
        struct MovedFromAttribute : System::Attribute
        {
            ostrel::Ref<System::String> className;
            ostrel::Ref<System::String> nameSpace;
            ostrel::Ref<System::String> assembly;
            bool classHasChanged;
            bool nameSpaceHasChanged;
            bool assemblyHasChanged;
            bool autoUpdateAPI;

            void _ctor(System::String* sourceNamespace);
        };
    }

    namespace HiddenScripting::APIUpdating  // "LudexEngine._Scripting.APIUpdating"
    {
        // Called by the engine when a serialized script reference names a type that moved or was renamed.
        struct APIUpdaterRuntimeHelpers : System::Object
        {
            // The single own moved-from attribute's old names; false when the type has none or several.
            static bool GetMovedFromAttributeDataForType(System::Type* sourceType, System::String** assembly,
                System::String** nsp, System::String** klass);
            // The new names an obsolete marker's message gives after kObsoleteRedirectionMarker:
            // "[Assembly] Namespace.Class", the assembly and namespace optional.
            static bool GetObsoleteTypeRedirection(System::Type* sourceType, System::String** assemblyName,
                System::String** nsp, System::String** className);
        };
        inline constexpr const char* kObsoleteRedirectionMarker = "(LudexUpgradable) -> ";
    }

    namespace iOS
    {
        struct NotificationHelper : System::Object
        {
            static void DestroyLocal(System::IntPtr target);
            static void DestroyRemote(System::IntPtr target);
        };

        // A handle of a native notification, destroyed by the finaliser.
        struct LocalNotification : System::Object
        {
            System::IntPtr nativeNotification;
            // 2001-01-01 00:00:00 UTC in ticks.
            static inline int64_t referenceDateTicks;

            static void _cctor() { referenceDateTicks = 631139040000000000LL; }
            void Finalize() { NotificationHelper::DestroyLocal(nativeNotification); }
        };
        struct RemoteNotification : System::Object
        {
            System::IntPtr nativeNotification;

            void Finalize() { NotificationHelper::DestroyRemote(nativeNotification); }
        };
    }
}

namespace LudexEngineInternal
{
    enum class InferenceRule : int32_t
    {
        TextureToTexture2D,
        TextureToRenderTexture,
        TextureToTexture3D,
        TextureToCubemap,
        TextureToTexture2DArray,
    };

    // A documentation rule, kept as its text.
    struct InferenceRuleAttribute : System::Attribute
    {
        ostrel::Ref<System::String> m_Rule;

        void _ctor(InferenceRule rule);
        void _ctor(System::String* rule) { m_Rule = rule; }
        System::String* ToStringImpl() { return m_Rule; }
    };

    // A stack of objects, created with the default capacity of 10.
    struct ObjectStack : System::Collections::Stack
    {
        void _ctor() { System::Collections::Stack::_ctor(); }
    };
}

namespace LudexEngine
{
    // A managed handle on an engine-owned record; once the record is gone (a zero pointer) the
    // handle equals null.
    struct TrackedReference : System::Object
    {
        System::IntPtr trackedPtr;

        static bool op_Equality(TrackedReference* x, TrackedReference* y);
        static bool op_Inequality(TrackedReference* x, TrackedReference* y) { return !op_Equality(x, y); }
        bool EqualsImpl(System::Object* other) { return op_Equality(ostrel::As<TrackedReference>(other), this); }
        int32_t GetHashCodeImpl() { return int32_t(reinterpret_cast<intptr_t>(trackedPtr.value)); }
    };
}
