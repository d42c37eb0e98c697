// The content size fitter, the aspect ratio fitter and the canvas scaler.
#include <cmath>

#include "Managed/LudexEngine.CoreModule/Display.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"

namespace LudexEngine::UI
{
    // ---- content size fitter ------------------------------------------------------------------

    void ContentSizeFitter::_ctor()
    {
        // The tracker is not serialized and the handlers use it without a null check, so it has to
        // be created here.
        m_Tracker = ostrel::New<DrivenRectTransformTracker>();
    }

    // Looks the rect up on first use and keeps it. The field is not serialized, so a freshly
    // loaded component fills it again.
    RectTransform* ContentSizeFitter::get_rectTransform()
    {
        if (m_Rect.Get() == nullptr)
            m_Rect = ostrel::As<RectTransform>(get_transform());
        return m_Rect;
    }

    // Setting the mode it already has queues no rebuild.
    void ContentSizeFitter::set_horizontalFit(FitMode value)
    {
        if (SetPropertyUtility::SetStruct(m_HorizontalFit, value))
            SetDirty();
    }

    void ContentSizeFitter::set_verticalFit(FitMode value)
    {
        if (SetPropertyUtility::SetStruct(m_VerticalFit, value))
            SetDirty();
    }

    // Only an active fitter asks for a rebuild; an inactive one would be left out of the control
    // passes.
    void ContentSizeFitter::SetDirty()
    {
        if (IsActive())
            LayoutRebuilder::MarkForRebuild(get_rectTransform());
    }

    // Gives up the driven properties first, then asks for a layout without this fitter. It calls
    // MarkForRebuild directly, because the IsActive test in SetDirty could swallow the request
    // while the component is being disabled.
    void ContentSizeFitter::OnDisable()
    {
        m_Tracker->Clear();
        LayoutRebuilder::MarkForRebuild(get_rectTransform());
    }

    void ContentSizeFitter::ApplyHorizontalLayoutImpl()
    {
        // The horizontal pass runs before the vertical one, so clearing here drops what the
        // previous layout tracked before this one adds its own entries.
        m_Tracker->Clear();
        HandleSelfFittingAlongAxis(0);
    }

    // Sizes the rect from the layout elements on that same rect. It relies on the calculate pass
    // for this axis having run first, which the order in LayoutRebuilder::Rebuild ensures.
    void ContentSizeFitter::HandleSelfFittingAlongAxis(int32_t axis)
    {
        const FitMode fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
        RectTransform* rect = get_rectTransform();
        if (fit == FitMode::Unconstrained)
        {
            // An unconstrained axis is registered with no driven properties, and its size is left
            // alone.
            m_Tracker->Add(this, rect, 0);
            return;
        }
        // The flag follows the axis, so that fitting one axis does not mark the other as driven.
        m_Tracker->Add(this, rect, axis == 0 ? 0x1000 : 0x2000);
        // Anything other than MinSize takes the preferred size here, which LayoutUtility never
        // reports below the minimum.
        const float size = fit == FitMode::MinSize
            ? LayoutUtility::GetMinSize(rect, axis)
            : LayoutUtility::GetPreferredSize(rect, axis);
        rect->SetSizeAlongAxis(axis, size);
    }

    // ---- aspect ratio fitter ------------------------------------------------------------------

    void AspectRatioFitter::_ctor()
    {
        // The ratio is width divided by height, so the starting value of 1 means a square.
        m_AspectRatio = 1.0f;
        m_Tracker = ostrel::New<DrivenRectTransformTracker>();
    }

    RectTransform* AspectRatioFitter::get_rectTransform()
    {
        if (m_Rect.Get() == nullptr)
            m_Rect = ostrel::As<RectTransform>(get_transform());
        return m_Rect;
    }

    void AspectRatioFitter::set_aspectMode(AspectMode value)
    {
        if (SetPropertyUtility::SetStruct(m_AspectMode, value))
            SetDirty();
    }

    void AspectRatioFitter::set_aspectRatio(float value)
    {
        if (SetPropertyUtility::SetStruct(m_AspectRatio, value))
            SetDirty();
    }

    // Follows the same order as the content size fitter: release the driven properties, then queue
    // a layout without this component.
    void AspectRatioFitter::OnDisable()
    {
        m_Tracker->Clear();
        LayoutRebuilder::MarkForRebuild(get_rectTransform());
    }

    Vector2 AspectRatioFitter::GetParentSize()
    {
        return get_rectTransform()->GetParentSize();
    }

    // Turns a wanted size into a sizeDelta, which is measured relative to the span between the
    // anchors. With a parent width of 200 and anchors at 0 and 1, a wanted width of 100 gives 100
    // - 200 * 1 = -100. With both anchors at the same point the span is 0 and the result is 100
    // itself.
    float AspectRatioFitter::GetSizeDeltaToProduceSize(float size, int32_t axis)
    {
        RectTransform* rect = get_rectTransform();
        return size -
            GetParentSize().get_Item(axis) *
            (rect->get_anchorMax().get_Item(axis) - rect->get_anchorMin().get_Item(axis));
    }

    // Recomputes the rect from the current mode and ratio. It does nothing while the component is
    // inactive.
    void AspectRatioFitter::UpdateRect()
    {
        if (!IsActive())
            return;
        // Cleared on every run, since a change of mode also changes which properties are driven.
        // Mode None adds nothing afterwards and so leaves the rect free.
        m_Tracker->Clear();
        RectTransform* rect = get_rectTransform();
        // A ratio of 0 or below, or one that is not a number, has no size to give.
        const bool usableRatio = m_AspectRatio > 0.0f && std::isfinite(m_AspectRatio);
        switch (m_AspectMode)
        {
            case AspectMode::WidthControlsHeight:
                // The property is registered even when the ratio is unusable, in which case the
                // height simply keeps its current value.
                m_Tracker->Add(this, rect, 0x2000);
                // Height is width divided by the ratio: a width of 320 at ratio 2 gives a height
                // of 160.
                if (usableRatio)
                    rect->SetSizeAlongAxis(1, rect->get_rect().get_width() / m_AspectRatio);
                break;
            case AspectMode::HeightControlsWidth:
                m_Tracker->Add(this, rect, 0x1000);
                // The inverse of the case above: a height of 160 at ratio 2 gives a width of 320.
                if (usableRatio)
                    rect->SetSizeAlongAxis(0, rect->get_rect().get_height() * m_AspectRatio);
                break;
            case AspectMode::FitInParent:
            case AspectMode::CoverParent:
            {
                m_Tracker->Add(this, rect, 0x3F06);
                // Leaves the switch before the anchors are touched, so an unusable ratio does not
                // move the rect.
                if (!usableRatio)
                    break;
                // The anchors must be stretched over the parent before the size is worked out,
                // because GetSizeDeltaToProduceSize reads them back from the rect.
                rect->set_anchorMin(Vector2{0.0f, 0.0f});
                rect->set_anchorMax(Vector2{1.0f, 1.0f});
                rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
                // The axis that is not adjusted keeps a delta of 0 and so matches the parent
                // exactly.
                Vector2 sizeDelta{0.0f, 0.0f};
                const Vector2 parentSize = GetParentSize();
                // True when the parent is wider than the ratio asks for at its full height.
                const bool wide = parentSize.y * m_AspectRatio < parentSize.x;
                // Chooses the axis to adjust. For a 200 by 100 parent and ratio 1, wide is true.
                // FitInParent then adjusts the width, 100 - 200 = -100, giving 100 by 100 inside
                // the parent. CoverParent adjusts the height, 200 - 100 = 100, giving 200 by 200,
                // which covers it. For a parent that is not wide, the two modes swap axes.
                if (wide ^ (m_AspectMode == AspectMode::FitInParent))
                    sizeDelta.y = GetSizeDeltaToProduceSize(parentSize.x / m_AspectRatio, 1);
                else
                    sizeDelta.x = GetSizeDeltaToProduceSize(parentSize.y * m_AspectRatio, 0);
                rect->set_sizeDelta(sizeDelta);
                break;
            }
            default: break;
        }
    }

    // ---- canvas scaler ------------------------------------------------------------------------

    void CanvasScaler::_ctor()
    {
        m_ReferencePixelsPerUnit = 100.0f;
        m_ScaleFactor = 1.0f;
        m_ReferenceResolution = Vector2{800.0f, 600.0f};
        m_PhysicalUnit = Unit::Points;
        m_FallbackScreenDPI = 96.0f;
        m_DefaultSpriteDPI = 96.0f;
        m_DynamicPixelsPerUnit = 1.0f;
        // The two previous values start at the same 1 and 100 that OnDisable restores. The setters
        // compare against them to decide whether the canvas needs a write.
        m_PrevScaleFactor = 1.0f;
        m_PrevReferencePixelsPerUnit = 100.0f;
    }

    // Keeps each component at least 0.00001 away from zero, because ScreenSizeFactor divides by
    // it. The sign is kept: -0.000001 becomes -0.00001, while 0 becomes 0.00001.
    void CanvasScaler::set_referenceResolution(Vector2 value)
    {
        const float kMinimum = 0.00001f;
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            const float c = value.get_Item(axis);
            if (c > -kMinimum && c < kMinimum)
                value.set_Item(axis, c < 0.0f ? -kMinimum : kMinimum);
        }
        m_ReferenceResolution = value;
    }

    void CanvasScaler::OnEnable()
    {
        // The canvas must be fetched before Handle, which returns early without one.
        m_Canvas = GetComponent<UIModule::Canvas>();
        Handle();
    }

    // Handles the canvas again on each update, so a change in the screen size, the display or a
    // setting is picked up without an event. Repeated runs cost little, as the two setters return
    // early when the value is unchanged.
    void CanvasScaler::Update()
    {
        Handle();
    }

    // Puts the canvas back to neutral values. Going through the setters also resets the remembered
    // values, so enabling the component again writes its own settings anew.
    void CanvasScaler::OnDisable()
    {
        SetScaleFactor(1.0f);
        SetReferencePixelsPerUnit(100.0f);
    }

    // Chooses how to scale the canvas. Only a root canvas is handled, so a scaler on a nested
    // canvas has no effect.
    void CanvasScaler::HandleImpl()
    {
        UIModule::Canvas* canvas = m_Canvas;
        if (!LudexEngine::Object::op_Implicit(canvas) || !canvas->get_isRootCanvas())
            return;
        // World space is tested before the scale mode, so m_UiScaleMode plays no part for such a
        // canvas.
        if (canvas->get_renderMode() == UIModule::RenderMode::WorldSpace)
        {
            HandleWorldCanvas();
            return;
        }
        switch (m_UiScaleMode)
        {
            case ScaleMode::ConstantPixelSize: HandleConstantPixelSize(); break;
            case ScaleMode::ScaleWithScreenSize: HandleScaleWithScreenSize(); break;
            case ScaleMode::ConstantPhysicalSize: HandleConstantPhysicalSize(); break;
            default: break;
        }
    }

    // The scale factor comes from m_DynamicPixelsPerUnit rather than from the screen or
    // m_ScaleFactor.
    void CanvasScaler::HandleWorldCanvasImpl()
    {
        SetScaleFactor(m_DynamicPixelsPerUnit);
        SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
    }

    void CanvasScaler::HandleConstantPixelSizeImpl()
    {
        SetScaleFactor(m_ScaleFactor);
        SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
    }

    // Gives the factor by which the canvas grows from its reference size to the given screen size.
    // For a reference of 800 by 600 and a screen of 3200 by 600 the ratios are 4 and 1: Expand
    // gives 1, Shrink gives 4, and an even match gives 2.
    float CanvasScaler::ScreenSizeFactor(Vector2 screenSize)
    {
        // A stored zero reference component counts as the setter's smallest one, so the ratios stay finite.
        Vector2 reference = m_ReferenceResolution;
        // The negated comparison also catches NaN, which would pass a plain "less than" test. The
        // stored field is left unchanged, as only the local copy is corrected.
        for (int32_t axis = 0; axis < 2; ++axis)
            if (!(std::fabs(reference.get_Item(axis)) >= 0.00001f))
                reference.set_Item(axis, 0.00001f);
        const float ratioX = screenSize.x / reference.x;
        const float ratioY = screenSize.y / reference.y;
        switch (m_ScreenMatchMode)
        {
            case ScreenMatchMode::MatchWidthOrHeight:
            {
                // The blend is made between logarithms so that doubling and halving balance out.
                // Ratios of 2 and 0.5 at a match of 0.5 give logs of 1 and -1, a blend of 0 and a
                // factor of 1, where a plain average would give 1.25.
                const float logWidth = std::log2(ratioX);
                const float logHeight = std::log2(ratioY);
                // Clamping keeps the result between the two ratios: a match of 0 follows the width
                // alone and 1 the height alone.
                return std::pow(2.0f, logWidth + (logHeight - logWidth) * Mathf::Clamp01(m_MatchWidthOrHeight));
            }
            case ScreenMatchMode::Expand: return Mathf::Min(ratioX, ratioY);
            case ScreenMatchMode::Shrink: return Mathf::Max(ratioX, ratioY);
            // A stored mode outside the three keeps the canvas at its own size.
            default: return 1.0f;
        }
    }

    void CanvasScaler::HandleScaleWithScreenSizeImpl()
    {
        Vector2 screenSize{float(Screen::get_width()), float(Screen::get_height())};
        // The canvas is used without a check here, because HandleImpl has already tested it before
        // choosing this mode.
        const int32_t displayIndex = m_Canvas->get_targetDisplay();
        Display::get_main();  // makes the display list
        ostrel::Array<ostrel::Ref<Display>>* displays = Display::displays;
        // Only an index above 0 that lies inside the list switches to that display's rendering
        // size. Index 0, or one past the end, keeps the Screen size read above.
        if (displayIndex > 0 && displays != nullptr && displayIndex < displays->Length())
        {
            Display* display = (*displays)[displayIndex];
            screenSize = Vector2{float(display->get_renderingWidth()), float(display->get_renderingHeight())};
        }
        SetScaleFactor(ScreenSizeFactor(screenSize));
        SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
    }

    // Scales so that one canvas unit covers one physical unit, using the screen's dots per inch.
    void CanvasScaler::HandleConstantPhysicalSizeImpl()
    {
        float dpi = Screen::get_dpi();
        // A reading of 0 would make the scale factor 0, so the fallback density is used instead.
        if (dpi == 0.0f)
            dpi = m_FallbackScreenDPI;
        // An unknown stored unit keeps this value and therefore behaves like inches.
        float unitsPerInch = 1.0f;
        switch (m_PhysicalUnit)
        {
            case Unit::Centimeters: unitsPerInch = 2.54f; break;
            case Unit::Millimeters: unitsPerInch = 25.4f; break;
            case Unit::Inches: unitsPerInch = 1.0f; break;
            case Unit::Points: unitsPerInch = 72.0f; break;
            case Unit::Picas: unitsPerInch = 6.0f; break;
            default: break;
        }
        // At 96 dpi with points, the factor is 96 / 72, or about 1.33 pixels for each canvas unit.
        SetScaleFactor(dpi / unitsPerInch);
        // Sprites need the matching correction, as the canvas unit is now a physical one. With 100
        // reference pixels, points and a sprite density of 96, the result is 100 * 72 / 96 = 75.
        SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit * unitsPerInch / m_DefaultSpriteDPI);
    }

    // Writes to the canvas only when the factor differs from the one last set through this method,
    // so a value that something else puts on the canvas stays until the computed factor changes.
    void CanvasScaler::SetScaleFactor(float scaleFactor)
    {
        if (scaleFactor == m_PrevScaleFactor)
            return;
        if (LudexEngine::Object::op_Implicit(m_Canvas.Get()))
            m_Canvas->set_scaleFactor(scaleFactor);
        m_PrevScaleFactor = scaleFactor;
    }

    // Works like SetScaleFactor but keeps its own remembered value, so one of the two can change
    // without the other being written.
    void CanvasScaler::SetReferencePixelsPerUnit(float referencePixelsPerUnit)
    {
        if (referencePixelsPerUnit == m_PrevReferencePixelsPerUnit)
            return;
        if (LudexEngine::Object::op_Implicit(m_Canvas.Get()))
            m_Canvas->set_referencePixelsPerUnit(referencePixelsPerUnit);
        m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::UI::ContentSizeFitter::FitMode)
{
    OSTREL_ENUM_VALUES(Unconstrained, MinSize, PreferredSize)
}

// As an ILayoutSelfController it runs before a layout group on the same rect, so the group places
// its children in the size fitted here.
OSTREL_CLASS(LudexEngine::UI::ContentSizeFitter, LudexEngine::EventSystems::UiBehaviour)
{
    OSTREL_ATTRIBUTE(LudexEngine::ExecuteAlways)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>())
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutSelfController)
    OSTREL_FIELD(m_HorizontalFit, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_VerticalFit, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Rect, Private | NotSerialized)
    OSTREL_FIELD(m_Tracker, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(ApplyHorizontalLayout, ApplyVerticalLayout)
    OSTREL_METHODS(get_horizontalFit, set_horizontalFit, get_verticalFit, set_verticalFit, get_rectTransform,
        get_tracker, HandleSelfFittingAlongAxis, SetDirty)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnRectTransformDimensionsChange, Protected)
}

OSTREL_ENUM(LudexEngine::UI::AspectRatioFitter::AspectMode)
{
    OSTREL_ENUM_VALUES(None, WidthControlsHeight, HeightControlsWidth, FitInParent, CoverParent)
}

// DisallowMultipleComponent keeps two of these from driving the same rect with different ratios.
OSTREL_CLASS(LudexEngine::UI::AspectRatioFitter, LudexEngine::EventSystems::UiBehaviour)
{
    OSTREL_ATTRIBUTE(LudexEngine::DisallowMultipleComponent)
    OSTREL_ATTRIBUTE(LudexEngine::ExecuteAlways)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>())
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutSelfController)
    OSTREL_FIELD(m_AspectMode, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_AspectRatio, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Rect, Private | NotSerialized)
    OSTREL_FIELD(m_Tracker, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(ApplyHorizontalLayout, ApplyVerticalLayout)
    OSTREL_METHODS(get_aspectMode, set_aspectMode, get_aspectRatio, set_aspectRatio, get_rectTransform, get_tracker,
        UpdateRect, GetSizeDeltaToProduceSize, GetParentSize, SetDirty)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnRectTransformDimensionsChange, Protected)
}

OSTREL_ENUM(LudexEngine::UI::CanvasScaler::ScaleMode)
{
    OSTREL_ENUM_VALUES(ConstantPixelSize, ScaleWithScreenSize, ConstantPhysicalSize)
}

OSTREL_ENUM(LudexEngine::UI::CanvasScaler::ScreenMatchMode)
{
    OSTREL_ENUM_VALUES(MatchWidthOrHeight, Expand, Shrink)
}

OSTREL_ENUM(LudexEngine::UI::CanvasScaler::Unit)
{
    OSTREL_ENUM_VALUES(Centimeters, Millimeters, Inches, Points, Picas)
}

// The remembered values and the canvas reference are not serialized, so a loaded scaler starts
// from the constructor's values and looks up its canvas in OnEnable. Handle and the method for
// each mode are virtual, so a derived scaler can replace one mode and keep the rest.
OSTREL_CLASS(LudexEngine::UI::CanvasScaler, LudexEngine::EventSystems::UiBehaviour)
{
    OSTREL_ATTRIBUTE(LudexEngine::DisallowMultipleComponent)
    OSTREL_ATTRIBUTE(LudexEngine::ExecuteAlways)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::UIModule::Canvas>())
    OSTREL_FIELD(m_UiScaleMode, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ReferencePixelsPerUnit, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ScaleFactor, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ReferenceResolution, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ScreenMatchMode, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MatchWidthOrHeight, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PhysicalUnit, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_FallbackScreenDPI, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_DefaultSpriteDPI, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_DynamicPixelsPerUnit, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Canvas, Private | NotSerialized)
    OSTREL_FIELD(m_PrevScaleFactor, Private | NotSerialized)
    OSTREL_FIELD(m_PrevReferencePixelsPerUnit, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_uiScaleMode, set_uiScaleMode, get_referencePixelsPerUnit, set_referencePixelsPerUnit,
        get_scaleFactor, set_scaleFactor, get_referenceResolution, set_referenceResolution, get_screenMatchMode,
        set_screenMatchMode, get_matchWidthOrHeight, set_matchWidthOrHeight, get_physicalUnit, set_physicalUnit,
        get_fallbackScreenDPI, set_fallbackScreenDPI, get_defaultSpriteDPI, set_defaultSpriteDPI,
        get_dynamicPixelsPerUnit, set_dynamicPixelsPerUnit, SetScaleFactor, SetReferencePixelsPerUnit,
        ScreenSizeFactor)
    OSTREL_VIRTUALS(Handle, HandleWorldCanvas, HandleConstantPixelSize, HandleScaleWithScreenSize,
        HandleConstantPhysicalSize)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(Update, Protected)
}
