// Image: sprite geometry (simple, sprite mesh, sliced, tiled, filled) and the alpha hit test.
#include <algorithm>
#include <cmath>

#include "Managed/LudexEngine.UI/ImageInternal.h"
#include "Managed/LudexEngine.UI/UiImage.h"

namespace LudexEngine::UI
{
    namespace
    {
        // Clamping comes first because converting a float outside the range of uint8_t is
        // undefined in C++. The conversion cuts off the fraction, so 0.5 becomes 127 and not 128.
        Color32 ImageColor32(Color c)
        {
            return Color32{uint8_t(Mathf::Clamp01(c.r) * 255.0f), uint8_t(Mathf::Clamp01(c.g) * 255.0f),
                uint8_t(Mathf::Clamp01(c.b) * 255.0f), uint8_t(Mathf::Clamp01(c.a) * 255.0f)};
        }

        // The corner index for any origin, negative ones included.
        int32_t CornerOf(int32_t value)
        {
            // The remainder of a negative number is negative in C++, hence the added 4: -1 gives
            // -1, then 3, and stays 3. For 5 the steps are 1, 5 and 1.
            return ((value % 4) + 4) % 4;
        }

        // Returns a reference, so the loops over both axes can read and write a component through
        // one piece of code. Axis 0 is x, and other values mean y.
        float& Axis(Vector2& v, int32_t axis)
        {
            return axis == 0 ? v.x : v.y;
        }

        // Borders, paddings and uv rects share one layout in this code: x is left, y bottom, z
        // right and w top. The low side of an axis is thus x or y, the high side z or w.
        float& BorderLow(Vector4& v, int32_t axis)
        {
            return axis == 0 ? v.x : v.y;
        }

        float& BorderHigh(Vector4& v, int32_t axis)
        {
            return axis == 0 ? v.z : v.w;
        }

        // Used to turn border and padding widths from sprite pixels into canvas units. The divisor
        // must not be zero.
        Vector4 Divided(Vector4 v, float by)
        {
            return Vector4{v.x / by, v.y / by, v.z / by, v.w / by};
        }

        // The inner area of a tiled sprite, the tiles that cover it and the inner uv rect.
        struct TileGrid
        {
            // Positions count from the lower left corner of the drawn rect, not from its pivot.
            // The rect's own position is added when a quad is written.
            float xMin, xMax, yMin, yMax;
            float tileWidth, tileHeight;
            Vector2 uvMin, uvMax;
            // The counts are 64 bits wide because a large rect with tiny tiles can give huge
            // numbers before CountTiles brings them down.
            int64_t tilesW = 0, tilesH = 0;
        };

        // Fewer, larger tiles when the mesh would pass the vertex limit, with an error on the image.
        // Tiles of the size that cover the span; none when the borders meet and leave no span (the tile
        // size is then 0 too, and 0 / 0 would count a bogus number of empty tiles).
        int64_t TilesAcross(float span, float tile)
        {
            // Rounding up adds a last tile for the remainder: a span of 250 with tiles of 100
            // gives 3, and ClipTile later cuts the third one to 50.
            return span > 0.0f && tile > 0.0f ? int64_t(std::ceil(span / tile)) : 0;
        }

        // Fills in the tile counts and, when the mesh would grow too large, replaces both the
        // counts and the tile size. It must run before the tiles are added, since they read both
        // from the grid.
        void CountTiles(Image* image, TileGrid& g, bool fillCenter, bool hasBorder)
        {
            g.tilesW = TilesAcross(g.xMax - g.xMin, g.tileWidth);
            g.tilesH = TilesAcross(g.yMax - g.yMin, g.tileHeight);
            const double w = double(g.tilesW), h = double(g.tilesH);
            // Each quad has 4 vertices. With centre and borders there is one more row or column on
            // each side; with borders alone there are two strips along each axis and 4 corners.
            // For 3 by 2 tiles that makes 5 * 4 * 4 = 80 in the first case and 7 * 2 * 4 = 56 in
            // the second. Doubles keep the product from overflowing.
            const double estimate = fillCenter
                ? (hasBorder ? (w + 2.0) * (h + 2.0) * 4.0 : w * h * 4.0)
                : (w + h + 2.0) * 2.0 * 4.0;
            if (estimate <= 65000.0)
                return;
            Debug::LogError(
                System::String::Concat(ostrel::NewString("Too many sprite tiles on Image \""),
                    System::String::Concat(image->get_name(),
                        ostrel::NewString(
                            "\". The tile size will be increased. To remove the limit on "
                            "the number of tiles, set the Wrap mode to Repeat in the "
                            "Image Import Settings"))),
                image);
            double a;
            double b;
            if (fillCenter)
            {
                const double ratio = hasBorder ? (w + 2.0) / (h + 2.0) : w / h;
                // The product of a and b is 16250, which at 4 vertices a quad is exactly the limit
                // of 65000. For 200 by 200 tiles with a border both are about 127.5, and 125.5
                // once the two border rows are taken off. Rounded down to 125, the mesh has 127 *
                // 127 * 4 = 64516 vertices.
                a = std::sqrt(16250.0 / ratio);
                b = a * ratio;
                if (hasBorder)
                {
                    a -= 2.0;
                    b -= 2.0;
                }
            }
            else
            {
                const double ratio = w / h;
                // Here a + b is 8123, so the border quads number 2 * 8123 + 4 = 16250, again the
                // limit at 4 vertices each. The 4 corners are why the constant is 16246.
                a = 16246.0 / ((ratio + 1.0) * 2.0);
                b = ratio * a;
            }
            // At least one tile a side, so a very long rect still gets finite tiles (a side with no span
            // makes its ratio infinite and its term NaN).
            const auto atLeastOne = [](double count) {
                // A NaN fails the comparison and gives 1. The upper bound keeps an infinite count
                // from reaching the integer conversion, which would be undefined.
                return count >= 1.0 ? int64_t(std::floor(std::min(count, 1e9))) : int64_t(1);
            };
            g.tilesW = atLeastOne(a);
            g.tilesH = atLeastOne(b);
            // The new size is the span divided by the new count, so whole tiles fill the span and
            // the last one is not cut beyond rounding.
            g.tileWidth = (g.xMax - g.xMin) / float(g.tilesW);
            g.tileHeight = (g.yMax - g.yMin) / float(g.tilesH);
        }

        // A last tile past `limit` ends there, its uv cut in proportion.
        void ClipTile(float low, float& high, float limit, float uvLow, float uvHigh, float& clippedUV)
        {
            // A tile that fits leaves clippedUV untouched, so the caller must have set it to the
            // full uv beforehand.
            if (high <= limit)
                return;
            // The uv has to be worked out before high is overwritten, as it needs the uncut
            // length. A tile from 200 to 300 with limit 250 and uv 0.2 to 0.6 ends at uv 0.2 + 0.4
            // * 50 / 100 = 0.4.
            clippedUV = uvLow + (uvHigh - uvLow) * (limit - low) / (high - low);
            high = limit;
        }

        // Draws the middle as one quad a tile, row by row from the bottom. The quad callback takes
        // positions measured from the rect's corner.
        template<class Quad>
        void AddCenterTiles(const Quad& quad, const TileGrid& g)
        {
            Vector2 clipped = g.uvMax;
            for (int64_t j = 0; j < g.tilesH; ++j)
            {
                const float y1 = g.yMin + float(j) * g.tileHeight;
                // The upper edge comes from the same formula as the next tile's lower edge, so
                // neighbours meet exactly. Adding the height up step by step would let rounding
                // errors grow.
                float y2 = g.yMin + float(j + 1) * g.tileHeight;
                ClipTile(y1, y2, g.yMax, g.uvMin.y, g.uvMax.y, clipped.y);
                // The last column of the previous row may have left a cut value here, and without
                // the reset the full tiles of this row would use it. The y value needs no reset
                // because only the last row can be cut.
                clipped.x = g.uvMax.x;
                for (int64_t i = 0; i < g.tilesW; ++i)
                {
                    const float x1 = g.xMin + float(i) * g.tileWidth;
                    float x2 = g.xMin + float(i + 1) * g.tileWidth;
                    ClipTile(x1, x2, g.xMax, g.uvMin.x, g.uvMax.x, clipped.x);
                    quad(x1, y1, x2, y2, g.uvMin, clipped);
                }
            }
        }

        // The tiled edges, then the four corners.
        template<class Quad>
        void AddBorderTiles(const Quad& quad, const TileGrid& g, const Vector4& outer, float width, float height)
        {
            // The inner uv rect bounds the middle, and outer gives the sprite's outer edges. Each
            // border strip takes its uv from between the two.
            const Vector2 uvMin = g.uvMin, uvMax = g.uvMax;
            Vector2 clipped = uvMax;
            for (int64_t j = 0; j < g.tilesH; ++j)
            {
                const float y1 = g.yMin + float(j) * g.tileHeight;
                float y2 = g.yMin + float(j + 1) * g.tileHeight;
                ClipTile(y1, y2, g.yMax, uvMin.y, uvMax.y, clipped.y);
                // The left and right strips repeat along y, while across the border they are one
                // quad wide. Their uv is cut in y only, together with the last tile.
                quad(0.0f, y1, g.xMin, y2, Vector2{outer.x, uvMin.y}, Vector2{uvMin.x, clipped.y});
                quad(g.xMax, y1, width, y2, Vector2{uvMax.x, uvMin.y}, Vector2{outer.z, clipped.y});
            }
            clipped = uvMax;
            for (int64_t i = 0; i < g.tilesW; ++i)
            {
                const float x1 = g.xMin + float(i) * g.tileWidth;
                float x2 = g.xMin + float(i + 1) * g.tileWidth;
                ClipTile(x1, x2, g.xMax, uvMin.x, uvMax.x, clipped.x);
                // The same for the bottom and top strips, which repeat along x.
                quad(x1, 0.0f, x2, g.yMin, Vector2{uvMin.x, outer.y}, Vector2{clipped.x, uvMin.y});
                quad(x1, g.yMax, x2, height, Vector2{uvMin.x, uvMax.y}, Vector2{clipped.x, outer.w});
            }
            // Corners are drawn once at border size and are not repeated. They do not depend on
            // the tile counts, so they are still added when the borders meet and no tile is left
            // between them.
            quad(0.0f, 0.0f, g.xMin, g.yMin, Vector2{outer.x, outer.y}, Vector2{uvMin.x, uvMin.y});
            quad(g.xMax, 0.0f, width, g.yMin, Vector2{uvMax.x, outer.y}, Vector2{outer.z, uvMin.y});
            quad(0.0f, g.yMax, g.xMin, height, Vector2{outer.x, uvMax.y}, Vector2{uvMin.x, outer.w});
            quad(g.xMax, g.yMax, width, height, Vector2{uvMax.x, uvMax.y}, Vector2{outer.z, outer.w});
        }
    }

    // ---- alpha hit test -----------------------------------------------------------------------

    bool Image::AcceptsRaycastAtImpl(Vector2 screenPoint, Camera* eventCamera)
    {
        // At the default threshold of 0 the whole rect takes hits and the texture is never read.
        // Above 1 no alpha can reach the threshold, so the answer is no without a look at the
        // sprite.
        if (m_AlphaHitTestMinimumThreshold <= 0.0f)
            return true;
        if (m_AlphaHitTestMinimumThreshold > 1.0f)
            return false;
        Sprite* sprite = GetActiveSprite();
        // Without a sprite the image is drawn as a plain graphic with no alpha to sample, so the
        // whole rect counts.
        if (!IsLiveImageObject(sprite))
            return true;
        RectTransform* rectTransform = GetRectTransform();
        Vector2 local{};
        if (!UIModule::RectTransformUtility::ScreenPointToLocalPointInRectangle(rectTransform, screenPoint, eventCamera,
                &local))
            return false;
        const Rect rect = GetPixelAdjustedRect();
        const Vector2 pivot = rectTransform->get_pivot();
        // The local point is measured from the pivot, while MapCoordinate expects it from the
        // lower left corner. With a width of 100 and a pivot of 0.5, the left edge moves from -50
        // to 0.
        local.x += pivot.x * rect.width;
        local.y += pivot.y * rect.height;
        local = MapCoordinate(local, rect);
        Texture2D* texture = sprite->get_texture();
        // A sprite still waiting for its texture has no pixels to test.
        if (!IsLiveImageObject(texture))
            return true;
        const Rect spriteRect = sprite->get_textureRect();
        // The sprite may be one part of a larger texture, so its offset is added before dividing
        // by the texture size. An offset of 256, a local x of 32 and a width of 1024 give u = 288
        // / 1024 = 0.28125.
        const float u = (spriteRect.x + local.x) / float(texture->get_width());
        const float v = (spriteRect.y + local.y) / float(texture->get_height());
        try
        {
            // An alpha equal to the threshold is a hit. The read throws when the texture's pixels
            // cannot be accessed from code, which the handler below turns into a logged error.
            return texture->GetPixelBilinear(u, v).a >= m_AlphaHitTestMinimumThreshold;
        }
        catch (const ostrel::ManagedException& failure)
        {
            auto* exception = ostrel::As<LudexException>(failure.Get());
            // Failures of another type are passed on unchanged. For a LudexException the hit is
            // accepted, so an unreadable texture makes the image behave like a full rectangle and
            // not ignore clicks.
            if (exception == nullptr)
                throw;
            System::String* message = System::String::Concat(
                ostrel::NewString("Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture "
                                  "cannot be read. "),
                System::String::Concat(exception->get_Message(),
                    ostrel::NewString(" Also make sure to disable sprite packing for this sprite.")));
            Debug::LogError(message, this);
            return true;
        }
    }

    // Turns a point in the drawn rect into a point in sprite pixels, undoing what the mesh did for
    // the image type. It uses the sprite without a test, so the caller must have found it live.
    Vector2 Image::MapCoordinate(Vector2 local, Rect rect)
    {
        Sprite* sprite = GetActiveSprite();
        const Rect spriteRect = sprite->get_rect();
        // These types are treated as one even stretch: with a rect 100 wide and a sprite 50 wide,
        // 30 becomes 15.
        if (m_Type == ImageType::Simple || m_Type == ImageType::Filled)
            return Vector2{local.x * spriteRect.width / rect.width, local.y * spriteRect.height / rect.height};
        Vector4 border = sprite->get_border();
        // Two sets of borders are needed: adjusted says where the borders lie in the drawn rect,
        // border where they lie in the sprite.
        Vector4 adjusted = GetAdjustedBorders(Divided(border, GetPixelsPerUnit()), rect);
        Vector2 rectSize = rect.get_size();
        Vector2 spriteSize = spriteRect.get_size();
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            float& value = Axis(local, axis);
            const float size = Axis(rectSize, axis);
            const float spriteAxis = Axis(spriteSize, axis);
            // A point in the low border already counts from the same edge as the sprite does, so
            // it is kept.
            if (value <= BorderLow(adjusted, axis))
                continue;
            if (size - value <= BorderHigh(adjusted, axis))
            {
                // A point in the high border keeps its distance from the far edge. With a size of
                // 200 and a sprite of 50, 190 becomes 40, which is 10 from the end in both.
                value -= size - spriteAxis;
                continue;
            }
            if (m_Type == ImageType::Sliced)
            {
                // The middle is stretched between the borders, so its share carries over. With a
                // size of 200, a sprite of 50 and borders of 10 in both, 100 gives t = 90 / 180 =
                // 0.5 and lands on 25.
                const float t = Mathf::InverseLerp(BorderLow(adjusted, axis), size - BorderHigh(adjusted, axis), value);
                value = Mathf::Lerp(BorderLow(border, axis), spriteAxis - BorderHigh(border, axis), t);
            }
            else
            {
                // A sprite that is all border has no tile to repeat: its centre is drawn from the inner edge
                // line, which is what the point reads (a zero period would make it NaN).
                const float period = spriteAxis - BorderLow(border, axis) - BorderHigh(border, axis);
                // The offset is taken from the drawn border's edge, wrapped to one tile, then
                // counted from the sprite's border. With a period of 30 and borders of 10, 105
                // becomes 95, then 5, then 15.
                value -= BorderLow(adjusted, axis);
                value = period > 0.0f ? Mathf::Repeat(value, period) : 0.0f;
                value += BorderLow(border, axis);
            }
        }
        return local;
    }

    // ---- geometry -----------------------------------------------------------------------------

    void Image::OnPopulateMeshImpl(VertexHelper* toFill)
    {
        // The sprite test here covers the generators below, several of which use the active sprite
        // without testing it again. Without one the base class draws its plain graphic.
        if (!IsLiveImageObject(GetActiveSprite()))
        {
            Graphic::OnPopulateMeshImpl(toFill);
            return;
        }
        switch (m_Type)
        {
            case ImageType::Simple:
                if (m_UseSpriteMesh)
                    GenerateSprite(toFill, m_PreserveAspect);
                else
                    GenerateSimpleSprite(toFill, m_PreserveAspect);
                break;
            case ImageType::Sliced: GenerateSlicedSprite(toFill); break;
            case ImageType::Tiled: GenerateTiledSprite(toFill); break;
            case ImageType::Filled: GenerateFilledSprite(toFill, m_PreserveAspect); break;
            // A stored type outside the known values gives an empty mesh, not the vertices of an
            // earlier one.
            default: toFill->Clear(); break;
        }
    }

    // Shrinks one side of the rect until it has the sprite's shape, so the result stays inside the
    // old rect. Callers rule out a sprite of 0 by 0, whose ratio would be NaN.
    void Image::PreserveSpriteAspectRatio(Rect* rect, Vector2 spriteSize)
    {
        const float spriteRatio = spriteSize.x / spriteSize.y;
        const float rectRatio = rect->width / rect->height;
        const Vector2 pivot = GetRectTransform()->get_pivot();
        if (spriteRatio > rectRatio)
        {
            const float oldHeight = rect->height;
            rect->height = rect->width * (1.0f / spriteRatio);
            // The pivot shares out the space that became free. A 2 to 1 sprite in a rect of 100 by
            // 100 gets height 50, and a pivot of 0.5 moves it up by 25. At pivot 0 it stays at the
            // bottom.
            rect->y += (oldHeight - rect->height) * pivot.y;
        }
        else
        {
            const float oldWidth = rect->width;
            rect->width = rect->height * spriteRatio;
            rect->x += (oldWidth - rect->width) * pivot.x;
        }
    }

    // Returns left, bottom, right and top of the area to draw. Padding is the empty margin inside
    // the sprite's rect that the mesh leaves out.
    Vector4 Image::GetDrawingDimensions(bool shouldPreserveAspect)
    {
        Sprite* sprite = GetActiveSprite();
        const bool live = IsLiveImageObject(sprite);
        const Vector4 padding = live ? Sprites::DataUtility::GetPadding(sprite) : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        const Vector2 size = live ? sprite->get_rect().get_size() : Vector2{0.0f, 0.0f};
        Rect r = GetPixelAdjustedRect();
        const int32_t w = Mathf::RoundToInt(size.x);
        const int32_t h = Mathf::RoundToInt(size.y);
        // A sprite under half a pixel has no padding to scale by.
        Vector4 v{0.0f, 0.0f, 1.0f, 1.0f};
        if (w != 0)
        {
            // Padding becomes a fraction of the sprite. With a width of 100, 10 on the left and 20
            // on the right, the fractions are 0.1 and 0.8, so in a rect 200 wide starting at 0 the
            // sprite covers 20 to 160.
            v.x = padding.x / float(w);
            v.z = (float(w) - padding.z) / float(w);
        }
        if (h != 0)
        {
            v.y = padding.y / float(h);
            v.w = (float(h) - padding.w) / float(h);
        }
        // The aspect fit comes before the fractions are applied, so the padding shrinks along with
        // the rect.
        if (shouldPreserveAspect && size.get_sqrMagnitude() > 0.0f)
            PreserveSpriteAspectRatio(&r, size);
        return Vector4{r.x + r.width * v.x, r.y + r.height * v.y, r.x + r.width * v.z, r.y + r.height * v.w};
    }

    // Works on its own copy of the border and returns it. First the widths follow the change from
    // the plain rect to the pixel-adjusted one, then they shrink if the two sides no longer fit.
    Vector4 Image::GetAdjustedBorders(Vector4 border, Rect adjustedRect)
    {
        const Rect original = GetRectTransform()->get_rect();
        Vector2 originalSize = original.get_size();
        Vector2 adjustedSize = adjustedRect.get_size();
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            const float adjusted = Axis(adjustedSize, axis);
            const float unadjusted = Axis(originalSize, axis);
            // A rect with no size on this axis has no ratio, so its borders keep their width for
            // the next step.
            if (unadjusted != 0.0f)
            {
                const float ratio = adjusted / unadjusted;
                BorderLow(border, axis) *= ratio;
                BorderHigh(border, axis) *= ratio;
            }
            const float combined = BorderLow(border, axis) + BorderHigh(border, axis);
            // Both sides shrink by one factor, so they meet without overlapping and keep their
            // proportion. Borders of 30 and 30 in a rect of 40 become 20 and 20. The second test
            // avoids dividing by zero when there is no border.
            if (adjusted < combined && combined != 0.0f)
            {
                const float ratio = adjusted / combined;
                BorderLow(border, axis) *= ratio;
                BorderHigh(border, axis) *= ratio;
            }
        }
        return border;
    }

    // Draws one quad. Corners run from bottom left over top left and top right to bottom right,
    // and the two triangles share the diagonal from 0 to 2. GenerateSlicedSprite also ends up here
    // for a sprite without a border.
    void Image::GenerateSimpleSprite(VertexHelper* vh, bool lPreserveAspect)
    {
        const Vector4 v = GetDrawingDimensions(lPreserveAspect);
        Sprite* sprite = GetActiveSprite();
        const Vector4 uv = IsLiveImageObject(sprite)
            ? Sprites::DataUtility::GetOuterUV(sprite)
            : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        const Color32 color = ImageColor32(GetColor());
        vh->Clear();
        vh->AddVert(Vector3{v.x, v.y, 0.0f}, color, Vector2{uv.x, uv.y});
        vh->AddVert(Vector3{v.x, v.w, 0.0f}, color, Vector2{uv.x, uv.w});
        vh->AddVert(Vector3{v.z, v.w, 0.0f}, color, Vector2{uv.z, uv.w});
        vh->AddVert(Vector3{v.z, v.y, 0.0f}, color, Vector2{uv.z, uv.y});
        vh->AddTriangle(0, 1, 2);
        vh->AddTriangle(2, 3, 0);
    }

    // Draws the sprite's own outline mesh, scaled to the rect. The sprite must be live, which
    // OnPopulateMeshImpl has checked.
    void Image::GenerateSprite(VertexHelper* vh, bool lPreserveAspect)
    {
        Sprite* sprite = GetActiveSprite();
        const Vector2 spriteSize = sprite->get_rect().get_size();
        const Vector2 pivotPixels = sprite->get_pivot();
        // The sprite's pivot comes in pixels while the rect's is a fraction, so it is divided by
        // the size to make the two comparable.
        const Vector2 spritePivot{pivotPixels.x / spriteSize.x, pivotPixels.y / spriteSize.y};
        const Vector2 rectPivot = GetRectTransform()->get_pivot();
        Rect r = GetPixelAdjustedRect();
        if (lPreserveAspect && spriteSize.get_sqrMagnitude() > 0.0f)
            PreserveSpriteAspectRatio(&r, spriteSize);
        const Vector2 drawingSize{r.width, r.height};
        const Vector3 boundsSize = sprite->get_bounds().get_extents() * 2.0f;
        // Sprite vertices count from the sprite's pivot, but the mesh must count from the rect's.
        // With a sprite pivot of 0.5, a rect pivot of 0 and a width of 100 the offset is -50, so
        // vertices from -50 to 50 end up at 0 to 100.
        const Vector2 drawOffset{(rectPivot.x - spritePivot.x) * drawingSize.x,
            (rectPivot.y - spritePivot.y) * drawingSize.y};
        const Color32 color = ImageColor32(GetColor());
        vh->Clear();
        ostrel::Array<Vector2>* vertices = sprite->get_vertices();
        ostrel::Array<Vector2>* uvs = sprite->get_uv();
        ostrel::Array<uint16_t>* triangles = sprite->get_triangles();
        // The mesh has been cleared by now, so missing sprite data leaves it empty.
        if (vertices == nullptr || uvs == nullptr || triangles == nullptr)
            return;
        const int64_t count = vertices->Length();
        for (int64_t i = 0; i < count; ++i)
        {
            const Vector2 p = (*vertices)[i];
            // A uv array shorter than the vertex array is tolerated: the vertices beyond it get uv
            // 0, 0.
            const Vector2 uv = i < uvs->Length() ? (*uvs)[i] : Vector2{0.0f, 0.0f};
            vh->AddVert(Vector3{p.x / boundsSize.x * drawingSize.x - drawOffset.x,
                            p.y / boundsSize.y * drawingSize.y - drawOffset.y, 0.0f},
                color, uv);
        }
        // The condition looks two entries ahead, so an incomplete triangle at the end of the array
        // is dropped.
        for (int64_t i = 0; i + 2 < triangles->Length(); i += 3)
            vh->AddTriangle((*triangles)[i], (*triangles)[i + 1], (*triangles)[i + 2]);
    }

    void Image::GenerateSlicedSprite(VertexHelper* toFill)
    {
        if (!HasBorder())
        {
            GenerateSimpleSprite(toFill, false);
            return;
        }
        Sprite* sprite = GetActiveSprite();
        const Vector4 outer = Sprites::DataUtility::GetOuterUV(sprite);
        const Vector4 inner = Sprites::DataUtility::GetInnerUV(sprite);
        const float ppu = GetMultipliedPixelsPerUnit();
        const Vector4 padding = Divided(Sprites::DataUtility::GetPadding(sprite), ppu);
        const Rect rect = GetPixelAdjustedRect();
        const Vector4 adjusted = GetAdjustedBorders(Divided(sprite->get_border(), ppu), rect);

        // The entries are four grid lines for each axis, not four corners: x of entry i is the
        // i-th vertical line, y the i-th horizontal one. A width of 200 with borders of 10 and no
        // padding gives x lines at 0, 10, 190 and 200.
        ostrel::Array<Vector2>& vert = *s_VertScratch;
        ostrel::Array<Vector2>& uv = *s_UvScratch;
        vert[0] = Vector2{padding.x, padding.y};
        vert[3] = Vector2{rect.width - padding.z, rect.height - padding.w};
        vert[1] = Vector2{adjusted.x, adjusted.y};
        vert[2] = Vector2{rect.width - adjusted.z, rect.height - adjusted.w};
        for (int32_t i = 0; i < 4; ++i)
        {
            // The lines were measured from the rect's corner so far, and this moves them to the
            // rect's place around its pivot.
            vert[i].x += rect.x;
            vert[i].y += rect.y;
        }
        // The uv lines must stand in the same order as the position lines, because one index picks
        // both in the loop below.
        uv[0] = Vector2{outer.x, outer.y};
        uv[1] = Vector2{inner.x, inner.y};
        uv[2] = Vector2{inner.z, inner.w};
        uv[3] = Vector2{outer.z, outer.w};

        const Color32 color = ImageColor32(GetColor());
        toFill->Clear();
        for (int32_t x = 0; x < 3; ++x)
            for (int32_t y = 0; y < 3; ++y)
            {
                // Cell 1, 1 is the middle. Leaving it out draws a frame of 8 quads instead of 9.
                if (!m_FillCenter && x == 1 && y == 1)
                    continue;
                AddQuad(toFill, Vector2{vert[x].x, vert[y].y}, Vector2{vert[x + 1].x, vert[y + 1].y}, color,
                    Vector2{uv[x].x, uv[y].y}, Vector2{uv[x + 1].x, uv[y + 1].y});
            }
    }

    void Image::GenerateTiledSprite(VertexHelper* toFill)
    {
        Sprite* sprite = GetActiveSprite();
        const Vector4 outer = Sprites::DataUtility::GetOuterUV(sprite);
        const Vector4 inner = Sprites::DataUtility::GetInnerUV(sprite);
        const Vector4 spriteBorder = sprite->get_border();
        const Vector2 spriteSize = sprite->get_rect().get_size();
        const Rect rect = GetPixelAdjustedRect();
        const float ppu = GetMultipliedPixelsPerUnit();
        const Vector4 border = GetAdjustedBorders(Divided(spriteBorder, ppu), rect);
        // A tile is the part of the sprite between its borders. A sprite 64 wide with borders of 8
        // at 2 pixels per unit gives tiles of 48 / 2 = 24 units.
        TileGrid g{border.x, rect.width - border.z, border.y, rect.height - border.w,
            (spriteSize.x - spriteBorder.x - spriteBorder.z) / ppu,
            (spriteSize.y - spriteBorder.y - spriteBorder.w) / ppu, Vector2{inner.x, inner.y},
            Vector2{inner.z, inner.w}};
        const Vector2 at = rect.get_position();
        const Color32 color = ImageColor32(GetColor());
        toFill->Clear();
        // A sprite with nothing between its borders has no tile size, so one tile is spread over
        // the whole span instead of dividing by zero.
        if (g.tileWidth <= 0.0f)
            g.tileWidth = g.xMax - g.xMin;
        if (g.tileHeight <= 0.0f)
            g.tileHeight = g.yMax - g.yMin;

        auto quad = [&](float x1, float y1, float x2, float y2, Vector2 uv1, Vector2 uv2) {
            AddQuad(toFill, Vector2{x1 + at.x, y1 + at.y}, Vector2{x2 + at.x, y2 + at.y}, color, uv1, uv2);
        };

        const bool hasBorder = HasBorder();
        Texture2D* texture = sprite->get_texture();
        // A sprite whose texture has not arrived yet is drawn tile by tile.
        const bool repeats = IsLiveImageObject(texture) && texture->get_wrapMode() == TextureWrapMode::Repeat;
        // When the texture repeats by itself, one quad with a larger uv range replaces the tiles.
        // That needs a sprite without borders, and one that is not packed, as repeating a shared
        // texture would show its neighbours.
        if (!hasBorder && !sprite->get_packed() && repeats)
        {
            // The scale is the number of tiles that fit: a span of 250 with tiles of 100 gives
            // 2.5, so a uv range of 0 to 1 becomes 0 to 2.5 and the texture shows two and a half
            // times.
            const Vector2 scale{(g.xMax - g.xMin) / g.tileWidth, (g.yMax - g.yMin) / g.tileHeight};
            if (m_FillCenter)
                quad(g.xMin, g.yMin, g.xMax, g.yMax, Vector2{g.uvMin.x * scale.x, g.uvMin.y * scale.y},
                    Vector2{g.uvMax.x * scale.x, g.uvMax.y * scale.y});
            return;
        }
        // Without centre and border no tile is drawn, so there is nothing to count and no error to
        // log.
        if (m_FillCenter || hasBorder)
            CountTiles(this, g, m_FillCenter, hasBorder);
        if (m_FillCenter)
            AddCenterTiles(quad, g);
        if (hasBorder)
            AddBorderTiles(quad, g, outer, rect.width, rect.height);
    }

    void Image::AddQuad(VertexHelper* vertexHelper, ostrel::Array<Vector3>* quadPositions, Color32 color,
        ostrel::Array<Vector3>* quadUVs)
    {
        // Triangle indices are relative to the whole mesh. Starting from the present vertex count
        // lets quads be added one after another.
        const int32_t start = vertexHelper->GetCurrentVertCount();
        // The uv arrays hold Vector3 so that RadialCut can treat them like positions. Their z is
        // dropped here.
        for (int32_t i = 0; i < 4; ++i)
            vertexHelper->AddVert((*quadPositions)[i], color, Vector2{(*quadUVs)[i].x, (*quadUVs)[i].y});
        vertexHelper->AddTriangle(start, start + 1, start + 2);
        vertexHelper->AddTriangle(start + 2, start + 3, start);
    }

    void Image::AddQuad(VertexHelper* vertexHelper, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin,
        Vector2 uvMax)
    {
        // Corners go in the same order as in the array version: bottom left, top left, top right,
        // bottom right.
        const int32_t start = vertexHelper->GetCurrentVertCount();
        vertexHelper->AddVert(Vector3{posMin.x, posMin.y, 0.0f}, color, Vector2{uvMin.x, uvMin.y});
        vertexHelper->AddVert(Vector3{posMin.x, posMax.y, 0.0f}, color, Vector2{uvMin.x, uvMax.y});
        vertexHelper->AddVert(Vector3{posMax.x, posMax.y, 0.0f}, color, Vector2{uvMax.x, uvMax.y});
        vertexHelper->AddVert(Vector3{posMax.x, posMin.y, 0.0f}, color, Vector2{uvMax.x, uvMin.y});
        vertexHelper->AddTriangle(start, start + 1, start + 2);
        vertexHelper->AddTriangle(start + 2, start + 3, start);
    }

    namespace
    {
        // Corner positions at fractions of the drawing rectangle, bottom-left, top-left, top-right,
        // bottom-right.
        void PlaceQuad(ostrel::Array<Vector3>& corners, float left, float bottom, float right, float top, float x0,
            float y0, float x1, float y1)
        {
            // Writes x and y and leaves z alone, so z must have been set before.
            // GenerateFilledSprite does that when it first fills both arrays.
            corners[0].x = Mathf::Lerp(left, right, x0);
            corners[1].x = corners[0].x;
            corners[2].x = Mathf::Lerp(left, right, x1);
            corners[3].x = corners[2].x;
            corners[0].y = Mathf::Lerp(bottom, top, y0);
            corners[1].y = Mathf::Lerp(bottom, top, y1);
            corners[2].y = corners[1].y;
            corners[3].y = corners[0].y;
        }
    }

    void Image::GenerateFilledSprite(VertexHelper* toFill, bool preserveAspect)
    {
        toFill->Clear();
        // Such a small part would not be visible. The mesh is already cleared, so the image
        // disappears.
        if (m_FillAmount < 0.001f)
            return;
        Vector4 v = GetDrawingDimensions(preserveAspect);
        Sprite* sprite = GetActiveSprite();
        const Vector4 outer = IsLiveImageObject(sprite)
            ? Sprites::DataUtility::GetOuterUV(sprite)
            : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        const Color32 color = ImageColor32(GetColor());
        float tx0 = outer.x;
        float ty0 = outer.y;
        float tx1 = outer.z;
        float ty1 = outer.w;
        if (m_FillMethod == FillMethod::Horizontal)
        {
            // Position and uv are cut by the same share, so the sprite is uncovered and not
            // squeezed.
            const float fill = (tx1 - tx0) * m_FillAmount;
            if (m_FillOrigin == 1)
            {
                // Origin 1 fills from the right, so the right edge stays. With x from 0 to 200 and
                // an amount of 0.25 the quad covers 150 to 200, while origin 0 gives 0 to 50.
                v.x = v.z - (v.z - v.x) * m_FillAmount;
                tx0 = tx1 - fill;
            }
            else
            {
                v.z = v.x + (v.z - v.x) * m_FillAmount;
                tx1 = tx0 + fill;
            }
        }
        else if (m_FillMethod == FillMethod::Vertical)
        {
            const float fill = (ty1 - ty0) * m_FillAmount;
            if (m_FillOrigin == 1)
            {
                // Origin 1 fills from the top, so the top edge stays and the bottom one moves up.
                v.y = v.w - (v.w - v.y) * m_FillAmount;
                ty0 = ty1 - fill;
            }
            else
            {
                v.w = v.y + (v.w - v.y) * m_FillAmount;
                ty1 = ty0 + fill;
            }
        }

        ostrel::Array<Vector3>& xy = *s_Xy;
        ostrel::Array<Vector3>& uv = *s_Uv;
        xy[0] = Vector3{v.x, v.y, 0.0f};
        xy[1] = Vector3{v.x, v.w, 0.0f};
        xy[2] = Vector3{v.z, v.w, 0.0f};
        xy[3] = Vector3{v.z, v.y, 0.0f};
        uv[0] = Vector3{tx0, ty0, 0.0f};
        uv[1] = Vector3{tx0, ty1, 0.0f};
        uv[2] = Vector3{tx1, ty1, 0.0f};
        uv[3] = Vector3{tx1, ty0, 0.0f};

        const bool radial = m_FillMethod != FillMethod::Horizontal && m_FillMethod != FillMethod::Vertical;
        // Linear fills have been cut above, and a full radial fill needs no cut, so one quad does
        // for both.
        if (m_FillAmount >= 1.0f || !radial)
        {
            AddQuad(toFill, s_Xy, color, s_Uv);
            return;
        }
        // RadialCut moves the corners in place, so a new quarter or half must set all four again.
        // Positions and uv get the same fractions, which keeps the picture in register.
        const auto place = [&](float x0, float y0, float x1, float y1) {
            PlaceQuad(xy, v.x, v.y, v.z, v.w, x0, y0, x1, y1);
            PlaceQuad(uv, tx0, ty0, tx1, ty1, x0, y0, x1, y1);
        };
        if (m_FillMethod == FillMethod::Radial90)
        {
            // The sweep covers a quarter turn around one corner of the whole rect. Origins 0 to 3
            // are bottom left, top left, top right and bottom right.
            if (RadialCut(s_Xy, s_Uv, m_FillAmount, m_FillClockwise, CornerOf(m_FillOrigin)))
                AddQuad(toFill, s_Xy, color, s_Uv);
        }
        else if (m_FillMethod == FillMethod::Radial180)
        {
            for (int32_t side = 0; side < 2; ++side)
            {
                // The fill point is the middle of one edge: 0 bottom, 1 left, 2 top, 3 right. For
                // 0 and 2 the rect is split into left and right halves, for 1 and 3 into top and
                // bottom. This picks which half the clockwise sweep enters first.
                const int32_t first = m_FillOrigin > 1 ? 1 : 0;
                if (m_FillOrigin == 0 || m_FillOrigin == 2)
                {
                    if (side == first)
                        place(0.0f, 0.0f, 0.5f, 1.0f);
                    else
                        place(0.5f, 0.0f, 1.0f, 1.0f);
                }
                else if (side == first)
                    place(0.0f, 0.5f, 1.0f, 1.0f);
                else
                    place(0.0f, 0.0f, 1.0f, 0.5f);
                // Each half takes one half of the amount. At 0.75 the value is 1.5 for side 0,
                // clamped to a full half, and 0.5 for side 1. Counterclockwise the sides swap
                // roles.
                const float value = m_FillClockwise
                    ? m_FillAmount * 2.0f - float(side)
                    : m_FillAmount * 2.0f - float(1 - side);
                // The corner is the one lying on the fill point. For origin 0 it is 3, the bottom
                // right of the left half, then 0, the bottom left of the right half: both are the
                // middle of the bottom edge.
                if (RadialCut(s_Xy, s_Uv, Mathf::Clamp01(value), m_FillClockwise, CornerOf(side + m_FillOrigin + 3)))
                    AddQuad(toFill, s_Xy, color, s_Uv);
            }
        }
        else if (m_FillMethod == FillMethod::Radial360)
        {
            for (int32_t corner = 0; corner < 4; ++corner)
            {
                // The rect is cut into quarters, numbered like quad corners: 0 bottom left, 1 top
                // left, 2 top right, 3 bottom right. This is also the clockwise order.
                const float x0 = corner < 2 ? 0.0f : 0.5f;
                const float y0 = corner == 0 || corner == 3 ? 0.0f : 0.5f;
                place(x0, y0, x0 + 0.5f, y0 + 0.5f);
                // k is the quarter's place in the clockwise sweep. At 0.6 the amount is worth 2.4
                // quarters, so the values are 1, 1, 0.4 and 0 for k from 0 to 3 after clamping.
                // Counterclockwise the count runs from 3 down.
                const int32_t k = CornerOf(corner + m_FillOrigin);
                const float value = m_FillClockwise
                    ? m_FillAmount * 4.0f - float(k)
                    : m_FillAmount * 4.0f - float(3 - k);
                // The cut turns around the centre of the rect, which for a quarter is the corner
                // opposite its own number: the top right, 2, for the bottom left quarter 0.
                if (RadialCut(s_Xy, s_Uv, Mathf::Clamp01(value), m_FillClockwise, (corner + 2) % 4))
                    AddQuad(toFill, s_Xy, color, s_Uv);
            }
        }
    }

    // Cuts positions and uv to the part that a sweep around the given corner has covered. False
    // means there is nothing to draw. True means the arrays are ready for AddQuad, changed or not.
    bool Image::RadialCut(ostrel::Array<Vector3>* xy, ostrel::Array<Vector3>* uv, float fill, bool invert,
        int32_t corner)
    {
        if (fill < 0.001f)
            return false;
        // Neighbouring corners are mirror images of each other, so the same turning direction
        // starts from the other axis at odd corners.
        if ((corner & 1) == 1)
            invert = !invert;
        // A full sweep leaves the quad as it is. The inverted case needs no such exit, because a
        // full sweep gives an angle of 0 there and the cut then moves nothing.
        if (!invert && fill > 0.999f)
            return true;
        float angle = Mathf::Clamp01(fill);
        if (invert)
            angle = 1.0f - angle;
        // Scales the share to a quarter turn in radians, so the sine and cosine stay between 0 and
        // 1 apart from rounding.
        angle *= 1.5707964f;
        const float cos = Mathf::Cos(angle);
        const float sin = Mathf::Sin(angle);
        // One sine and cosine pair serves both arrays, so the texture is cut along the same line
        // as the shape.
        RadialCut(xy, cos, sin, invert, corner);
        RadialCut(uv, cos, sin, invert, corner);
        return true;
    }

    // Moves corners onto the cut line, which runs from corner i0 to the quad's edge. Dividing by
    // the larger of sine and cosine stretches the direction until it meets that edge. The results
    // are fractions of width and height, so the quad need not be square.
    void Image::RadialCut(ostrel::Array<Vector3>* points, float cos, float sin, bool invert, int32_t corner)
    {
        ostrel::Array<Vector3>& p = *points;
        const int32_t i0 = corner;
        const int32_t i1 = (corner + 1) % 4;
        const int32_t i2 = (corner + 2) % 4;
        const int32_t i3 = (corner + 3) % 4;
        if ((corner & 1) == 1)
        {
            if (sin > cos)
            {
                // The line meets the horizontal edge opposite the pivot corner. When inverted, the
                // two corners on the far vertical side are pulled in to the meeting point.
                cos /= sin;
                sin = 1.0f;
                if (invert)
                {
                    p[i1].x = Mathf::Lerp(p[i0].x, p[i2].x, cos);
                    p[i2].x = p[i1].x;
                }
            }
            else if (cos > sin)
            {
                sin /= cos;
                cos = 1.0f;
                if (!invert)
                {
                    p[i2].y = Mathf::Lerp(p[i0].y, p[i2].y, sin);
                    p[i3].y = p[i2].y;
                }
            }
            else
            {
                // The line hits the opposite corner exactly, so both fractions are 1.
                cos = 1.0f;
                sin = 1.0f;
            }
            // This step reads and writes the axis that the branches above left alone for the same
            // direction, so their change to p[i2] does not disturb it.
            if (!invert)
                p[i3].x = Mathf::Lerp(p[i0].x, p[i2].x, cos);
            else
                p[i1].y = Mathf::Lerp(p[i0].y, p[i2].y, sin);
        }
        else
        {
            if (cos > sin)
            {
                // On a unit square with corner 0, not inverted and a fill of 0.25, the angle is
                // 22.5 degrees and the sine becomes about 0.414. Corners 1 and 2 both end at 1,
                // 0.414, so the first triangle is empty and the second is the wedge above the
                // bottom edge.
                sin /= cos;
                cos = 1.0f;
                if (!invert)
                {
                    p[i1].y = Mathf::Lerp(p[i0].y, p[i2].y, sin);
                    p[i2].y = p[i1].y;
                }
            }
            else if (sin > cos)
            {
                cos /= sin;
                sin = 1.0f;
                if (invert)
                {
                    p[i2].x = Mathf::Lerp(p[i0].x, p[i2].x, cos);
                    p[i3].x = p[i2].x;
                }
            }
            else
            {
                cos = 1.0f;
                sin = 1.0f;
            }
            // Places the remaining corner on the cut line. For a fill of 0.75, not inverted,
            // corner 1 of the unit square moves to about 0.414, 1 and the others stay, leaving a
            // four-sided shape.
            if (invert)
                p[i3].y = Mathf::Lerp(p[i0].y, p[i2].y, sin);
            else
                p[i1].x = Mathf::Lerp(p[i0].x, p[i2].x, cos);
        }
    }
}
