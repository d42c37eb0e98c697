// Preferred sizes of a text component: the preferred-size pass (ComputePreferredValues, which the
// components implement) run at the query's font size, parsing first when the text changed.
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/FontrixText.h"

namespace Fontrix
{
    Vector2 FNX_Text::MeasurePreferred(Vector2 area, bool ignoreAutoSize)
    {
        m_autoSizeUpperBound = m_autoSizeMax;
        m_autoSizeLowerBound = m_autoSizeMin;
        m_charWidthReduction = 0.0f;
        m_measureAttempts = 0;
        return ComputePreferredValues(m_autoSize ? m_autoSizeMax : m_fontSize, area, ignoreAutoSize);
    }

    void FNX_Text::ParseForMeasure()
    {
        if (!m_parseRequired && !m_isTruncated)
            return;
        m_measuring = true;
        PrepareInputBuffer();
    }

    float FNX_Text::ComputePreferredWidth()
    {
        if (FNX_Settings::GetSettings() == nullptr)
            return 0.0f;
        ParseForMeasure();
        const float width = MeasurePreferred(k_largePositiveVector2, true).x;
        m_preferredWidthDirty = false;
        return width;
    }

    float FNX_Text::ComputePreferredHeight()
    {
        if (FNX_Settings::GetSettings() == nullptr)
            return 0.0f;
        ParseForMeasure();
        const Vector2 area{m_marginWidth != 0.0f ? m_marginWidth : k_largePositiveFloat, k_largePositiveFloat};
        const float height = MeasurePreferred(area, !m_autoSize).y;
        m_preferredHeightDirty = false;
        return height;
    }

    float FNX_Text::get_preferredWidth()
    {
        if (m_preferredWidthDirty)
            m_preferredWidth = ComputePreferredWidth();
        return m_preferredWidth;
    }

    float FNX_Text::get_preferredHeight()
    {
        if (m_preferredHeightDirty)
            m_preferredHeight = ComputePreferredHeight();
        return m_preferredHeight;
    }

    Vector2 FNX_Text::GetPreferredSize()
    {
        const float width = ComputePreferredWidth();
        return Vector2{width, ComputePreferredHeight()};
    }

    Vector2 FNX_Text::GetPreferredSize(float width, float height)
    {
        ParseForMeasure();
        const Vector2 area{width, height};
        const float x = MeasurePreferred(area, true).x;
        return Vector2{x, MeasurePreferred(area, true).y};
    }

    Vector2 FNX_Text::GetPreferredSize(System::String* text)
    {
        return GetPreferredSize(text, k_largePositiveVector2.x, k_largePositiveVector2.y);
    }

    Vector2 FNX_Text::GetPreferredSize(System::String* text, float width, float height)
    {
        m_measuring = true;
        StringToBuffer(text, true);
        m_inputSource = int32_t(FNX_TextInputSource::Converted);
        SizeArrays(m_inputBuffer);
        const Vector2 area{width, height};
        const float x = MeasurePreferred(area, true).x;
        return Vector2{x, MeasurePreferred(area, true).y};
    }

    float FNX_Text::GetPreferredWidth(Vector2 area)
    {
        return MeasurePreferred(area, true).x;
    }

    float FNX_Text::GetPreferredHeight(Vector2 area)
    {
        return MeasurePreferred(area, true).y;
    }
}
