/*
 * Implements the data objects passed to event handlers and describes them, with their enums, to
 * the managed runtime through the OSTREL macros at the end. Base event data keeps no selection of
 * its own and forwards to the event system it was built with. Pointer data adds the press history
 * and two raycast results, whose modules supply the event cameras. The UiText helpers turn managed
 * strings and object names into std::string for the debug text.
 */
#include <cstdio>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.UI/EventSystems.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace LudexEngine::EventSystems
{
    // Like the two selection accessors below, this needs event data that was built with a non-null
    // event system.
    InputModuleBase* BaseEventData::get_currentInputModule()
    {
        return m_EventSystem->get_currentInputModule();
    }

    GameObject* BaseEventData::get_selectedObject()
    {
        return m_EventSystem->get_currentSelectedGameObject();
    }

    void BaseEventData::set_selectedObject(GameObject* value)
    {
        // Passes itself along, so the event system receives the event that caused the change
        // together with the new selection.
        m_EventSystem->SetSelectedGameObjectWithData(value, this);
    }

    // Both the module and the hit object must pass the engine's own object test, so a hit with
    // either one missing is invalid.
    bool RaycastResult::get_isValid()
    {
        return module.Get() != nullptr && LudexEngine::Object::op_Implicit(module.Get()) &&
            LudexEngine::Object::op_Implicit(gameObject.Get());
    }

    void RaycastResult::Clear()
    {
        // Dropping these two references is what makes get_isValid return false afterwards.
        gameObject = nullptr;
        module = nullptr;
        distance = 0.0f;
        index = 0.0f;
        depth = 0;
        sortingLayer = 0;
        sortingOrder = 0;
        // Up, not zero, so the normal remains a unit vector.
        worldNormal = Vector3{0.0f, 1.0f, 0.0f};
        worldPosition = Vector3{0.0f, 0.0f, 0.0f};
        screenPosition = Vector2{0.0f, 0.0f};
    }

    System::String* RaycastResult::ToString()
    {
        // Must come first, because the formatting below calls through module without another
        // check.
        if (!get_isValid())
            return ostrel::NewString("");
        char text[640];
        // Output is cut at 639 characters plus the terminator, so long names shorten the text but
        // cannot overrun the buffer. The temporary strings behind c_str() live until the whole
        // call ends. %g keeps six significant digits: 1234.567 prints as 1234.57.
        std::snprintf(text, sizeof(text),
            "Name: %s\nmodule: %s\ndistance: %g\nindex: %g\ndepth: %d\nworldNormal: (%g, %g, %g)\n"
            "worldPosition: (%g, %g, %g)\nscreenPosition: (%g, %g)\nmodule.sortOrderPriority: %d\n"
            "module.renderOrderPriority: %d\nsortingLayer: %d\nsortingOrder: %d",
            UiText::NameOf(gameObject).c_str(), UiText::NameOf(module).c_str(), double(distance), double(index), depth,
            double(worldNormal.x), double(worldNormal.y), double(worldNormal.z), double(worldPosition.x),
            double(worldPosition.y), double(worldPosition.z), double(screenPosition.x), double(screenPosition.y),
            module->get_sortOrderPriority(), module->get_renderOrderPriority(), sortingLayer, sortingOrder);
        return ostrel::NewString(text);
    }

    void PointerEventData::_ctor(EventSystem* eventSystem)
    {
        BaseEventData::_ctor(eventSystem);
        pointerId = -1;
        dragThresholdEnabled = true;
        // Created here so that code adding hovered objects finds a list, not null.
        hovered = ostrel::New<List<GameObject*>>();
    }

    // Keeps the previous press in lastPress. From null, setting A, A, B gives lastPress = null
    // after the first, no change on the second, and lastPress = A after the third. Without the
    // equality test the repeated A would overwrite the history with itself.
    void PointerEventData::set_pointerPress(GameObject* value)
    {
        if (LudexEngine::Object::op_Equality(m_PointerPress, value))
            return;
        lastPress = m_PointerPress;
        m_PointerPress = value;
    }

    namespace
    {
        // Returns null when the raycast has no usable module, so callers may ask before anything
        // was hit. The module may also answer null itself.
        LudexEngine::Object* EventDataCameraOf(RaycastResult& raycast)
        {
            RaycasterBase* module = raycast.module;
            if (!LudexEngine::Object::op_Implicit(module))
                return nullptr;
            return module->get_eventCamera();
        }
    }

    LudexEngine::Object* PointerEventData::GetEnterEventCamera()
    {
        return EventDataCameraOf(pointerCurrentRaycast);
    }

    LudexEngine::Object* PointerEventData::GetPressEventCamera()
    {
        return EventDataCameraOf(pointerPressRaycast);
    }

    System::String* PointerEventData::ToStringImpl()
    {
        std::string text;
        char line[160];
        // Only text of bounded length goes through this buffer: about 72 fixed characters and four
        // numbers of at most 13 each. Names can have any length, so they are appended to the
        // std::string below.
        std::snprintf(line, sizeof(line),
            "<b>Position</b>: (%g, %g)\n<b>delta</b>: (%g, %g)\n<b>eligibleForClick</b>: %s\n", double(position.x),
            double(position.y), double(delta.x), double(delta.y), clickEligible ? "True" : "False");
        text += line;
        text += "<b>pointerEnter</b>: " + UiText::NameOf(pointerEnter) + "\n";
        text += "<b>pointerPress</b>: " + UiText::NameOf(m_PointerPress) + "\n";
        text += "<b>lastPointerPress</b>: " + UiText::NameOf(lastPress) + "\n";
        text += "<b>pointerDrag</b>: " + UiText::NameOf(pointerDrag) + "\n";
        text += std::string("<b>Use Drag Threshold</b>: ") + (dragThresholdEnabled ? "True" : "False") + "\n";
        text += "<b>Current Raycast:</b>\n" + UiText::Utf8(pointerCurrentRaycast.ToString()) + "\n";
        text += "<b>Press Raycast:</b>\n" + UiText::Utf8(pointerPressRaycast.ToString());
        return ostrel::NewString(text.c_str());
    }
}

namespace LudexEngine::EventSystems::UiText
{
    std::string Utf8(System::String* text)
    {
        return ostrel::ToUTF8(text);
    }

    // Accepts null: the object is tested before get_name is called, so debug text can name empty
    // fields.
    std::string NameOf(LudexEngine::Object* object)
    {
        if (!LudexEngine::Object::op_Implicit(object))
            return "Null";
        return Utf8(object->get_name());
    }
}

OSTREL_NAMESPACE(LudexEngine::EventSystems, "LudexEngine.UI.dll", "LudexEngine.EventSystems")

// clang-format off
OSTREL_ENUM(LudexEngine::EventSystems::MoveDirection)
{
    OSTREL_ENUM_VALUES(Left, Up, Right, Down, None)
}

OSTREL_ENUM(LudexEngine::EventSystems::PointerButton)
{
    OSTREL_ENUM_VALUES(Left, Right, Middle)
}

OSTREL_ENUM(LudexEngine::EventSystems::ButtonFrameState)
{
    OSTREL_ENUM_VALUES(Pressed, Released, PressedAndReleased, NotChanged)
}

OSTREL_CLASS(LudexEngine::EventSystems::ConsumableEventData, System::Object, Abstract)
{
    OSTREL_FIELD(m_Used, Private)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(Reset, Use, get_used)
}

OSTREL_CLASS(LudexEngine::EventSystems::BaseEventData, LudexEngine::EventSystems::ConsumableEventData)
{
    // Marked read-only because the event system is given once, through the constructor.
    OSTREL_FIELD(m_EventSystem, Private | ReadOnly)
    OSTREL_CTOR(void(LudexEngine::EventSystems::EventSystem*))
    OSTREL_METHODS(get_currentInputModule, get_selectedObject, set_selectedObject)
}

OSTREL_CLASS(LudexEngine::EventSystems::AxisEventData, LudexEngine::EventSystems::BaseEventData)
{
    OSTREL_FIELDS(moveVector, moveDir)
    OSTREL_CTOR(void(LudexEngine::EventSystems::EventSystem*))
}

OSTREL_STRUCT(LudexEngine::EventSystems::RaycastResult)
{
    OSTREL_FIELDS(gameObject, module, distance, index, depth, sortingLayer, sortingOrder, worldPosition, worldNormal,
        screenPosition, displayIndex)
    OSTREL_METHODS(get_isValid, Clear, ToString)
}

OSTREL_CLASS(LudexEngine::EventSystems::PointerEventData, LudexEngine::EventSystems::BaseEventData)
{
    // m_PointerPress below is private because writes have to go through set_pointerPress, which
    // updates lastPress. Each UI_OBSOLETE line belongs to the field just above it.
    OSTREL_FIELD(pointerEnter)
    OSTREL_FIELD(m_PointerPress, Private)
    OSTREL_FIELDS(lastPress, rawPointerPress, pointerDrag, pointerCurrentRaycast, pointerPressRaycast, hovered,
        clickEligible, pointerId, position, delta, pressPosition)
    OSTREL_FIELD(worldPosition)
    UI_OBSOLETE("Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition")
    OSTREL_FIELD(worldNormal)
    UI_OBSOLETE("Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal")
    OSTREL_FIELDS(clickTime, clickCount, scrollDelta, dragThresholdEnabled, dragging, button)
    OSTREL_CTOR(void(LudexEngine::EventSystems::EventSystem*))
    OSTREL_METHODS(get_pointerPress, set_pointerPress, IsPointerMoving, IsScrolling, GetEnterEventCamera,
        GetPressEventCamera)
    OSTREL_OVERRIDE(ToString)
}
