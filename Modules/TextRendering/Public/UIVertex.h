// The vertex record the text generator writes and the UI module's streams share with scripts.
#pragma once

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
    ColorRGBA32 color;
    Vector2f uv0, uv1, uv2, uv3;
};
static_assert(sizeof(UIVertex) == 76, "UIVertex is shared with scripts");
