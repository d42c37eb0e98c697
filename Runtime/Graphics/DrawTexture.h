// Immediate drawing of a texture into a rectangle of the current matrices, with unstretched
// border texels, a tint and a source rectangle; what scripts reach through Graphics.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

class Material;
class Texture;

struct DrawTextureArguments
{
    Rectf screenRect;
    // In texture coordinates, rows bottom up.
    Rectf sourceRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // Texels of each edge that keep their size.
    int32_t leftBorder = 0, rightBorder = 0, topBorder = 0, bottomBorder = 0;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // Given, with the rectangle as "_Rect", to the material as "_BorderWidths" and "_CornerRadiuses" when it
    // has them (clamped to the rectangle).
    Vector4f borderWidths, cornerRadiuses;
    int32_t pass = 0;
    Texture* texture = nullptr;
    Material* material = nullptr;
};

// Logs and draws nothing without a texture or material, or for a pass the material lacks; pass -1 draws
// with every pass. Draws nothing without a device.
void DrawTexture(const DrawTextureArguments& arguments);
