#pragma once

#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

// Turns the alpha channel of RGBA pixels into closed outlines on the corner lattice between pixels
// (x is the column 0..width, y the row 0..height), simplifies them and triangulates them.

struct OutlinePoint
{
    Vector2f position;
    Vector2f normal;
    int32_t convexity;
    float accumulatedCost;
    float collapseCost;  // -1: may not be removed
    float moveDistance;
};

// A width x height bit set; reads outside the grid answer clear and writes there do nothing.
class OutlineBitGrid
{
public:
    OutlineBitGrid();

    void Reset(int width, int height);
    bool Get(int x, int y) const;
    void Set(int x, int y, bool value);
    void Invert(int x, int y);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // Index of the first set bit at or after start in storage order, -1 when none.
    int64_t FindFirstSet(int64_t start) const;

private:
    int32_t m_Width;
    int32_t m_Height;
    dynamic_array<uint32_t> m_Bits;
};

class OutlineContour
{
public:
    enum Sign : int32_t
    {
        kOuter = '+',
        kHole = '-',
    };

    OutlineContour();
    // Builds a contour from traced lattice points: run simplification, offset along the normals, bounds.
    OutlineContour(const dynamic_array<Vector2f>& traced, int imageWidth, int imageHeight, int sign, float area,
        float offset);

    void Simplify(int method, float detail);

    void CalculateBounds();
    void CalculateVertexNormal(int index);
    void CalculateConvexity(int index);
    void ConvexCollapseCost(int index);
    void ConcaveCollapseCost(int index);
    bool CollapseCheapestVertex();
    bool SegmentIntersectsContour(const Vector2f& a, const Vector2f& b) const;
    void ClipToBounds();

    dynamic_array<OutlinePoint> points;
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t sign;
    float area;
    float minX, minY, maxX, maxY;
    dynamic_array<OutlinePoint> savedPoints;
    dynamic_array<int32_t> workList;

private:
    int Wrap(int index) const;
    void SimplifyAlongRuns(const dynamic_array<Vector2f>& traced);
    void SimplifyByEdgeCollapse(int target);
    void SimplifyByVertexSelection(int target);
};

class SpriteOutlineGenerator
{
public:
    enum SimplificationMethod
    {
        kVertexSelection = 0,
        kEdgeCollapse = 1,
    };

    SpriteOutlineGenerator();

    // A negative detail selects automatic detail; otherwise each contour keeps about (1 - min(detail, 1)) of its points.
    void Generate(const uint8_t* pixels, int width, int height, int alphaTolerance, bool holeDetection, int extrusion,
        int simplificationMethod, float detail, float offset);

    dynamic_array<OutlineContour> contours;
    OutlineBitGrid referenceGrid;
    OutlineBitGrid workingGrid;

private:
    bool NextContour(dynamic_array<Vector2f>& traced, int& sign, float& area);
    bool TraceStep(const Vector2f& previous, const Vector2f& current, Vector2f& next) const;
    void ClearTracedContour(const dynamic_array<Vector2f>& traced);
    float CalculateAutoDetail(float signedAreaSum) const;

    int64_t m_ScanStart;
};

// Fills grid with the corners of the solid pixels (alpha above the tolerance), after a diamond dilation
// by extrusion pixels when it is positive.
void BuildOutlineGrid(const uint8_t* pixels, int width, int height, int alphaTolerance, int extrusion,
    OutlineBitGrid& grid);

bool GetOutlineRect(const SpriteOutlineGenerator& generator, Rectf& rect);
dynamic_array<Vector2f> GetContourPath(const SpriteOutlineGenerator& generator, int index);
void SetImageSize(OutlineContour& contour, int width, int height);
// Triangulates all contours together (non-zero winding). With no contour the outputs are left as they are.
void TessellateOutline(const SpriteOutlineGenerator& generator, dynamic_array<Vector2f>& vertices,
    dynamic_array<uint16_t>& indices, bool snapToPixels);
void RemoveCollinearPoints(dynamic_array<Vector2f>& points);
