// Attributes scripts put on classes and fields (inspector decorations, help links, default values),
// the keep-class markers the engine looks up, the player-loop update callback and the key frame.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine
{
    // The base of attributes that change how a field is drawn.
    struct PropertyAttribute : System::Attribute
    {
        void _ctor() {}
    };

    struct HeaderAttribute : PropertyAttribute
    {
        ostrel::Ref<System::String> header;

        void _ctor(System::String* text) { header = text; }
    };

    struct SpaceAttribute : System::Attribute
    {
        float height;

        void _ctor() { height = 8.0f; }
        void _ctor(float value) { height = value; }
    };

    struct HelpURLAttribute : System::Attribute
    {
        ostrel::Ref<System::String> m_Url;

        void _ctor(System::String* url) { m_Url = url; }
    };

    struct HideInInspector : System::Attribute
    {
        void _ctor() {}
    };

    // Where the component appears in the add-component menu.
    struct ComponentMenuAttribute : System::Attribute
    {
        ostrel::Ref<System::String> menuPath;
        int32_t menuOrder;

        void _ctor(System::String* path) { _ctor(path, 0); }
        void _ctor(System::String* path, int32_t order)
        {
            menuPath = path;
            menuOrder = order;
        }
    };

    struct TooltipAttribute : PropertyAttribute
    {
        ostrel::Ref<System::String> tooltip;

        void _ctor(System::String* text) { tooltip = text; }
    };

    // The bounds of an integer field's slider.
    struct IntRangeAttribute : PropertyAttribute
    {
        int32_t minimum;
        int32_t maximum;

        void _ctor(int32_t min, int32_t max)
        {
            minimum = min;
            maximum = max;
        }
    };

    // The engine version an assembly was built against.
    struct EngineVersionAttribute : System::Attribute
    {
        ostrel::Ref<System::String> version;

        void _ctor(System::String* text) { version = text; }
    };

    // Marks a script class that extends a native class; the engine looks it up by name.
    struct ExtensionOfNativeClassAttribute : System::Attribute
    {
        void _ctor() {}
    };

    // Present so that the engine finds the class by name.
    struct PreloadData : System::Object
    {
        static void PreloadDataDontStripMe() {}
    };

    // A key of an animation curve.
    struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InTangent;
        float m_OutTangent;
        int32_t m_WeightedMode;
        float m_InWeight;
        float m_OutWeight;

        void _ctor(float time, float value) { _ctor(time, value, 0.0f, 0.0f); }
        void _ctor(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
            m_WeightedMode = 0;
            m_InWeight = 0.0f;
            m_OutWeight = 0.0f;
        }
        float get_time() const { return m_Time; }
    };

    namespace Internal
    {
        // The default of an optional parameter, as the documentation shows it.
        struct DefaultValueAttribute : System::Attribute
        {
            ostrel::Ref<System::Object> DefaultValue;

            void _ctor(System::String* value) { DefaultValue = value; }
            System::Object* get_Value() { return DefaultValue; }
            bool EqualsImpl(System::Object* other);
            int32_t GetHashCodeImpl();
        };

        struct ExcludeFromDocsAttribute : System::Attribute
        {
            void _ctor() {}
        };
    }

    namespace Experimental::LowLevel
    {
        struct PlayerLoopSystem
        {
            // A player-loop system's update function.
            struct UpdateFunction : System::MulticastDelegate
            {
                void Invoke() { ostrel::InvokeDelegate<void>(this); }
                OSTREL_DELEGATE_ASYNC
            };
        };
    }
}
