// LudexEngine.LineRenderer and LudexEngine.TrailRenderer: internal-call wrappers over the line's
// end colours and the trail's length in time and its widths.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/Renderer.h"

namespace LudexEngine
{
    struct LineRenderer : Renderer
    {
        void _ctor() {}

        void set_startColor(Color value);
        void set_endColor(Color value);
        // The start colour, then the end colour.
        void SetColors(Color start, Color end)
        {
            set_startColor(start);
            set_endColor(end);
        }
    };

    struct TrailRenderer : Renderer
    {
        void _ctor() {}

        // Seconds a point of the trail lasts.
        float get_time();
        void set_time(float value);
        float get_startWidth();
        void set_startWidth(float value);
        float get_endWidth();
        void set_endWidth(float value);
    };
}
