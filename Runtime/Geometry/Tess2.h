#pragma once

// Declarations of the public C interface of the system's libtess2 build (linked as tess2-tulip-5.4,
// which ships no header). Coordinates are single-precision floats.

extern "C"
{

    typedef float TESSreal;
    typedef int TESSindex;
    typedef struct TESStesselator TESStesselator;

    // Memory hooks handed to tessNewTess; zero bucket sizes select the library's defaults.
    typedef struct TESSalloc
    {
        void* (*memalloc)(void* userData, unsigned int size);
        void* (*memrealloc)(void* userData, void* ptr, unsigned int size);
        void (*memfree)(void* userData, void* ptr);
        void* userData;
        int meshEdgeBucketSize;
        int meshVertexBucketSize;
        int meshFaceBucketSize;
        int dictNodeBucketSize;
        int regionBucketSize;
        int extraVertices;
    } TESSalloc;

    enum TessWindingRule
    {
        TESS_WINDING_ODD,
        TESS_WINDING_NONZERO,
        TESS_WINDING_POSITIVE,
        TESS_WINDING_NEGATIVE,
        TESS_WINDING_ABS_GEQ_TWO,
    };

    enum TessElementType
    {
        TESS_POLYGONS,
        TESS_CONNECTED_POLYGONS,
        TESS_BOUNDARY_CONTOURS,
    };

    enum TessOption
    {
        TESS_CONSTRAINED_DELAUNAY_TRIANGULATION,
        TESS_REVERSE_CONTOURS,
    };

#define TESS_UNDEF (~(TESSindex)0)

    // alloc may be null: the library then uses the C heap.
    TESStesselator* tessNewTess(TESSalloc* alloc);
    void tessDeleteTess(TESStesselator* tess);
    void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count);
    void tessSetOption(TESStesselator* tess, int option, int value);
    int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize,
        const TESSreal* normal);
    int tessGetVertexCount(TESStesselator* tess);
    const TESSreal* tessGetVertices(TESStesselator* tess);
    const TESSindex* tessGetVertexIndices(TESStesselator* tess);
    int tessGetElementCount(TESStesselator* tess);
    const TESSindex* tessGetElements(TESStesselator* tess);
}
