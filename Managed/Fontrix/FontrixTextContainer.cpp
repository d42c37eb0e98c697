#include "Managed/Fontrix/FontrixTextContainer.h"

#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"

namespace Fontrix
{
    using LudexEngine::Vector2;
    using LudexEngine::Vector3;
    using LudexEngine::Vector4;

    namespace
    {
        constexpr Vector2 kAnchorPivots[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.5f}, {0.5f, 0.5f},
            {1.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}};

        bool Differs(Vector4 a, Vector4 b)
        {
            const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
            return dx * dx + dy * dy + dz * dz + dw * dw >= 1e-10f;
        }
    }

    void TextContainer::_ctor()
    {
        m_anchorPosition = TextContainerAnchors::Middle;
        m_corners = ostrel::Array<Vector3>::New(4);
        m_worldCorners = ostrel::Array<Vector3>::New(4);
    }

    void TextContainer::Changed()
    {
        m_hasChanged = true;
        OnContainerChanged();
    }

    void TextContainer::set_pivot(Vector2 value)
    {
        if (!Vector2::op_Inequality(m_pivot, value))
            return;
        m_pivot = value;
        m_anchorPosition = GetAnchorPosition(value);
        Changed();
    }

    void TextContainer::set_anchorPosition(TextContainerAnchors value)
    {
        if (m_anchorPosition == value)
            return;
        m_anchorPosition = value;
        m_pivot = GetPivot(value);
        Changed();
    }

    void TextContainer::set_rect(LudexEngine::Rect value)
    {
        if (m_rect.x == value.x && m_rect.y == value.y && m_rect.width == value.width && m_rect.height == value.height)
            return;
        m_rect = value;
        Changed();
    }

    void TextContainer::set_size(Vector2 value)
    {
        if (!Vector2::op_Inequality(get_size(), value))
            return;
        m_rect.width = value.x;
        m_rect.height = value.y;
        m_isDefaultWidth = m_isDefaultHeight = false;
        Changed();
    }

    void TextContainer::set_width(float value)
    {
        m_rect.width = value;
        m_isDefaultWidth = false;
        Changed();
    }

    void TextContainer::set_height(float value)
    {
        m_rect.height = value;
        m_isDefaultHeight = false;
        Changed();
    }

    void TextContainer::set_margins(Vector4 value)
    {
        if (!Differs(m_margins, value))
            return;
        m_margins = value;
        Changed();
    }

    LudexEngine::RectTransform* TextContainer::get_rectTransform()
    {
        if (m_rectTransform.Get() == nullptr)
            m_rectTransform = GetComponent<LudexEngine::RectTransform>();
        return m_rectTransform;
    }

    FNX_Text* TextContainer::get_textComponent()
    {
        if (m_textComponent.Get() == nullptr)
            m_textComponent = GetComponent<FNX_Text>();
        return m_textComponent;
    }

    Vector2 TextContainer::GetPivot(TextContainerAnchors anchor)
    {
        const int32_t i = int32_t(anchor);
        return i >= 0 && i < 9 ? kAnchorPivots[i] : Vector2{0.0f, 0.0f};
    }

    TextContainerAnchors TextContainer::GetAnchorPosition(Vector2 pivot)
    {
        for (int32_t i = 0; i < 9; ++i)
            if (Vector2::op_Equality(kAnchorPivots[i], pivot))
                return TextContainerAnchors(i);
        return TextContainerAnchors::Custom;
    }

    void TextContainer::Awake()
    {
        System::String* message = ostrel::NewString("The Text Container component on [");
        message = System::String::Concat(message, get_gameObject()->get_name());
        message = System::String::Concat(message, ostrel::NewString("] is obsolete. Use the RectTransform instead."));
        LudexEngine::Debug::LogWarning(message, get_gameObject());
    }

    void TextContainer::OnRectTransformDimensionsChange()
    {
        if (m_isNotifying)
            return;
        if (get_rectTransform() == nullptr)
            m_rectTransform = get_gameObject()->AddComponent<LudexEngine::RectTransform>();
        const Vector2 size = m_rectTransform->get_sizeDelta();
        if (Vector2::op_Inequality(size, k_defaultSize))
            set_size(size);
        set_pivot(m_rectTransform->get_pivot());
        m_hasChanged = true;
        OnContainerChanged();
    }

    void TextContainer::OnContainerChanged()
    {
        // Saved data may hold fewer corners.
        if (m_corners.Get() == nullptr || m_corners->Length() < 4)
            m_corners = ostrel::Array<Vector3>::New(4);
        const float w = m_rect.width, h = m_rect.height, px = m_pivot.x, py = m_pivot.y;
        (*m_corners)[0] = Vector3{-px * w, -py * h, 0.0f};
        (*m_corners)[1] = Vector3{-px * w, (1.0f - py) * h, 0.0f};
        (*m_corners)[2] = Vector3{(1.0f - px) * w, (1.0f - py) * h, 0.0f};
        (*m_corners)[3] = Vector3{(1.0f - px) * w, -py * h, 0.0f};

        m_isNotifying = true;
        if (LudexEngine::RectTransform* rectTransform = get_rectTransform())
        {
            rectTransform->set_pivot(m_pivot);
            rectTransform->set_sizeDelta(get_size());
            rectTransform->set_hasChanged(true);
        }
        m_isNotifying = false;
        if (FNX_Text* text = get_textComponent())
        {
            text->SetVerticesDirty();
            text->set_margin(m_margins);
        }
    }
}

// clang-format off
OSTREL_ENUM(Fontrix::TextContainerAnchors)
{
    OSTREL_ENUM_VALUES(TopLeft, Top, TopRight, Left, Middle, Right, BottomLeft, Bottom, BottomRight, Custom)
}

OSTREL_CLASS(Fontrix::TextContainer, LudexEngine::EventSystems::UiBehaviour)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::ComponentMenuAttribute,
        attribute->menuPath = ostrel::NewString("Layout/Text Container"); attribute->menuOrder = 0)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>())
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString("The TextContainer is now obsolete. Use the RectTransform instead.")))
    OSTREL_FIELD(k_defaultSize, Private)
    OSTREL_FIELD(m_hasChanged, Private)
    OSTREL_FIELD(m_pivot, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_anchorPosition, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_rect, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_isDefaultWidth, Private)
    OSTREL_FIELD(m_isDefaultHeight, Private)
    OSTREL_FIELD(m_isAutoFitting, Private)
    OSTREL_FIELD(m_corners, Private)
    OSTREL_FIELD(m_worldCorners, Private)
    OSTREL_FIELD(m_margins, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_rectTransform, Private)
    OSTREL_FIELD(m_textComponent, Private)
    OSTREL_FIELD(m_isNotifying, Private | NotSerialized)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_METHODS(get_hasChanged, set_hasChanged, get_pivot, set_pivot, get_anchorPosition, set_anchorPosition,
        get_rect, set_rect, get_size, set_size, get_width, set_width, get_height, set_height, get_isDefaultWidth)
    OSTREL_METHODS(get_isDefaultHeight, get_isAutoFitting, set_isAutoFitting, get_corners, get_worldCorners,
        get_margins, set_margins, get_rectTransform, get_textComponent, GetPivot, GetAnchorPosition, Awake, OnEnable,
        OnDisable, OnRectTransformDimensionsChange)
}
// clang-format on
