// What sliders and scrollbars share: a value along one axis that moves along that axis step, and a
// direction that can flip the control's layout with it.
#pragma once

#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"

namespace LudexEngine
{
    namespace UI
    {
        // A move along the control's axis with nothing selectable that way steps the value (up the value
        // unless the control is reversed); every other move navigates. adjust shapes the stepped value.
        template<class Control, class Adjust>
        void MoveAxisControl(Control& control, AxisEventData* eventData, Adjust adjust)
        {
            if (!control.IsActive() || !control.IsInteractable())
            {
                control.Selectable::OnMove(eventData);
                return;
            }
            const bool horizontal = control.get_axis() == 0;
            const bool reverse = control.get_reverseValue();
            const float step = control.get_stepSize();
            bool alongAxis = false;
            bool increase = false;
            switch (eventData->moveDir)
            {
                case MoveDirection::Left:
                    alongAxis = horizontal && !IsAlive(control.FindSelectableOnLeft());
                    increase = reverse;
                    break;
                case MoveDirection::Right:
                    alongAxis = horizontal && !IsAlive(control.FindSelectableOnRight());
                    increase = !reverse;
                    break;
                case MoveDirection::Up:
                    alongAxis = !horizontal && !IsAlive(control.FindSelectableOnUp());
                    increase = !reverse;
                    break;
                case MoveDirection::Down:
                    alongAxis = !horizontal && !IsAlive(control.FindSelectableOnDown());
                    increase = reverse;
                    break;
                default: return;
            }
            if (!alongAxis)
            {
                control.Selectable::OnMove(eventData);
                return;
            }
            control.Set(adjust(increase ? control.get_value() + step : control.get_value() - step), true);
        }

        // Automatic navigation leaves the control's own axis to its value.
        template<class Control>
        bool AxisControlKeepsAxis(Control& control, int32_t axis)
        {
            return control.m_Navigation.m_Mode == Navigation::Mode::Automatic && control.get_axis() == axis;
        }

        // Sets the direction; with includeRectLayouts the control's layout flips to follow a new axis or
        // a new reversal.
        template<class Control>
        void SetAxisControlDirection(Control& control, SliderDirection direction, bool includeRectLayouts)
        {
            const int32_t oldAxis = control.get_axis();
            const bool oldReverse = control.get_reverseValue();
            control.set_direction(direction);
            if (!includeRectLayouts)
                return;
            auto* rect = ostrel::As<RectTransform>(control.get_transform());
            if (control.get_axis() != oldAxis)
                UIModule::RectTransformUtility::FlipLayoutAxes(rect, true, true);
            if (control.get_reverseValue() != oldReverse)
                UIModule::RectTransformUtility::FlipLayoutOnAxis(rect, control.get_axis(), true, true);
        }
    }
}
