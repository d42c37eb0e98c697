/*
 * Builds, combines, inverts and applies 4x4 float matrices stored by column, so the element at row
 * r, column c is float r + 4c. Setters and in-place operators write into the object and return it,
 * which lets calls be chained. SetTRS and its relatives take their rotation from
 * QuaternionToMatrix and then adjust columns, while the projection setters start from zero and
 * fill in the few elements they need. The products and inverses finish reading their inputs before
 * storing a successful result, so input and output may be the same matrix. Several routines read
 * only the upper three rows and rely on row 3 being (0, 0, 0, 1).
 */
#include "Runtime/Math/Matrix4x4.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    constexpr float kIdentityData[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    *this = m;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    std::memcpy(m_Data, kIdentityData, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

// Writes all sixteen floats, so nothing of the previous contents survives; the 3x3 constructor
// relies on this because it starts from uninitialised data.
Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
    }
    m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ)
{
    return SetPositionAndOrthoNormalBasis(Vector3f::zero, inX, inY, inZ);
}

// Puts the vectors in rows where SetBasis uses columns. For orthonormal vectors the result is
// therefore the inverse of the SetBasis matrix: it takes a vector to its coordinates along inX,
// inY and inZ.
Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ)
{
    const Vector3f* rows[3] = {&inX, &inY, &inZ};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            Get(r, c) = (*rows[r])[c];
        Get(r, 3) = 0.0f;
    }
    Get(3, 0) = Get(3, 1) = Get(3, 2) = 0.0f;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& position, const Vector3f& inX,
    const Vector3f& inY, const Vector3f& inZ)
{
    // A w of 0 in the axis columns and 1 in the position column makes row 3 equal (0, 0, 0, 1).
    // The axes are stored as given, without normalising them or checking that they are
    // perpendicular.
    SetColumn(0, Vector4f(inX, 0.0f));
    SetColumn(1, Vector4f(inY, 0.0f));
    SetColumn(2, Vector4f(inZ, 0.0f));
    SetColumn(3, Vector4f(position, 1.0f));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Row 3 is scaled along with the others, so this is a true product with a scale matrix on the
    // right even when the matrix is a projection.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Only column 3 changes, and the sum reads columns 0 to 2, so the update can run in place. The
    // offset passes through the linear part: with a scale of 2 on x, translating by (3, 0, 0)
    // moves the position by 6.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    // Multiplying column c by s[c] puts the scale to the right of the rotation, so a point is
    // scaled first, then rotated, then translated. SetPosition comes last and leaves the 3x3 block
    // alone.
    QuaternionToMatrix(q, *this);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& t, const Quaternionf& q)
{
    // The inverse of T * R is R^-1 * T^-1. The conjugate gives R^-1 only for a unit quaternion,
    // and Translate multiplies on the right, so -t is applied to the point before the inverse
    // rotation.
    QuaternionToMatrix(Conjugate(q), *this);
    Translate(-t);
    return *this;
}

void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Collects the product apart from the inputs, because operator*= passes the same matrix as
    // both a and out.
    Matrix4x4f result;
#if defined(__SSE2__)
    // The same arithmetic as FusedMultiplyAdd, two rows per double vector.
    const __m128 col0 = _mm_loadu_ps(a.m_Data);
    const __m128 cols[3] = {_mm_loadu_ps(a.m_Data + 4), _mm_loadu_ps(a.m_Data + 8), _mm_loadu_ps(a.m_Data + 12)};
    for (int c = 0; c < 4; ++c)
    {
        const float* bc = b.m_Data + 4 * c;
        // The first product is rounded to float; the other three terms are then added one at a
        // time in the order k = 1, 2, 3. Changing this order can change the last bits of the
        // result.
        __m128 acc = _mm_mul_ps(col0, _mm_set1_ps(bc[0]));
        for (int k = 0; k < 3; ++k)
        {
            __m128d factor = _mm_set1_pd(bc[k + 1]);
            // The product of two floats is exact in double, so a term is rounded only when it is
            // added and when the sum goes back to float.
            __m128d lo = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(cols[k]), factor), _mm_cvtps_pd(acc));
            // _mm_cvtps_pd converts just the two low floats, so rows 2 and 3 are first moved down
            // with _mm_movehl_ps; _mm_movelh_ps later joins both halves again.
            __m128d hi = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(cols[k], cols[k])), factor),
                _mm_cvtps_pd(_mm_movehl_ps(acc, acc)));
            acc = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
        }
        _mm_storeu_ps(result.m_Data + 4 * c, acc);
    }
#else
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            // Same order of terms as the SSE2 branch: one plain product, then three fused steps.
            float acc = a.Get(r, 0) * b.Get(0, c);
            acc = FusedMultiplyAdd(a.Get(r, 1), b.Get(1, c), acc);
            acc = FusedMultiplyAdd(a.Get(r, 2), b.Get(2, c), acc);
            acc = FusedMultiplyAdd(a.Get(r, 3), b.Get(3, c), acc);
            result.Get(r, c) = acc;
        }
    }
#endif
    out = result;
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    Matrix4x4f result;
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            // With b's row 3 taken as (0, 0, 0, 1), a's translation contributes to column 3 alone
            // and with factor 1. Whatever either input really holds in row 3 is ignored, so a
            // projection matrix must go through MultiplyMatrices4x4.
            float acc = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
            if (c == 3)
                acc += a.Get(r, 3);
            result.Get(r, c) = acc;
        }
        result.Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    out = result;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& m)
{
    MultiplyMatrices4x4(*this, m, *this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Starting c at r + 1 visits each pair above the diagonal once; a full loop would swap every
    // pair twice and leave the matrix unchanged.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
        {
            float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    return *this;
}

double Determinant4x4(const double m[4][4])
{
    // 2x2 minors of rows 2 and 3, then expansion along row 0 through the 3x3 cofactors.
    double s0 = m[2][0] * m[3][1] - m[2][1] * m[3][0];
    // s0 to s5 cover the column pairs 01, 02, 03, 12, 13 and 23, and each is shared by two of the
    // cofactors below.
    double s1 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
    double s2 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
    double s3 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
    double s4 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
    double s5 = m[2][2] * m[3][3] - m[2][3] * m[3][2];

    // c0 to c3 are the 3x3 determinants left after removing row 0 and the column of the same
    // number. Their alternating signs are applied in the return statement.
    double c0 = m[1][1] * s5 - m[1][2] * s4 + m[1][3] * s3;
    double c1 = m[1][0] * s5 - m[1][2] * s2 + m[1][3] * s1;
    double c2 = m[1][0] * s4 - m[1][1] * s2 + m[1][3] * s0;
    double c3 = m[1][0] * s3 - m[1][1] * s1 + m[1][2] * s0;

    return m[0][0] * c0 - m[0][1] * c1 + m[0][2] * c2 - m[0][3] * c3;
}

float Matrix4x4f::GetDeterminant() const
{
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = Get(r, c);
    return static_cast<float>(Determinant4x4(m));
}

float Matrix4x4f::GetDeterminant3x3() const
{
    const Matrix4x4f& m = *this;
    return m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) + m(0, 2) * m(1, 0) * m(2, 1) -
        m(0, 2) * m(1, 1) * m(2, 0) - m(0, 1) * m(1, 0) * m(2, 2) - m(0, 0) * m(1, 2) * m(2, 1);
}

bool Matrix4x4f::CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    // The test is written as a negated <= so that a NaN difference counts as unequal. Two equal
    // infinities also fail, since their difference is NaN.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    return true;
}

int Matrix4x4f::ClassifyScale(float epsilon) const
{
    // These are squared lengths, so the unit test applies epsilon to squares, while the uniform
    // test takes roots and compares the ratio of real lengths. With epsilon 0.01, axis lengths (2,
    // 2, 2) give ratio 1 and return 1; lengths (1, 1, 2) give ratio 2 and return 2.
    float lx = SqrMagnitude(GetAxisX());
    float ly = SqrMagnitude(GetAxisY());
    float lz = SqrMagnitude(GetAxisZ());
    float minLen = FloatMin(lx, FloatMin(ly, lz));
    float maxLen = FloatMax(lx, FloatMax(ly, lz));
    if (minLen >= 1.0f - epsilon && maxLen <= 1.0f + epsilon)
        return 0;
    // The zero check keeps a collapsed axis out of the division; such a matrix falls through to 2.
    if (minLen != 0.0f && std::sqrt(maxLen) / std::sqrt(minLen) < 1.0f + epsilon)
        return 1;
    return 2;
}

Vector3f Matrix4x4f::GetLossyScale() const
{
    // Lengths carry no sign, and the determinant shows only that a mirror exists, not on which
    // axis. The sign is put on x by convention: a diagonal of (1, 1, -2) gives (-1, 1, 2).
    Vector3f s(Magnitude(GetAxisX()), Magnitude(GetAxisY()), Magnitude(GetAxisZ()));
    if (GetDeterminant3x3() < 0.0f)
        s.x = -s.x;
    return s;
}

Vector3f Matrix4x4f::MultiplyPoint3(const Vector3f& p) const
{
    // Row 3 is not evaluated and nothing is divided by w, so this suits affine matrices;
    // PerspectiveMultiplyPoint3 handles projections.
    return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
}

Vector3f Matrix4x4f::MultiplyVector3(const Vector3f& v) const
{
    return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z, m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
}

Vector4f Matrix4x4f::MultiplyVector4(const Vector4f& v) const
{
    Vector4f out;
    for (int r = 0; r < 4; ++r)
        out[r] = m_Data[r] * v.x + m_Data[r + 4] * v.y + m_Data[r + 8] * v.z + m_Data[r + 12] * v.w;
    return out;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const
{
    // Only a w of exactly 0 is refused. With the perspective matrices built here w is -z, so a
    // point behind the camera has negative w and still returns true.
    Vector4f r = MultiplyVector4(Vector4f(p, 1.0f));
    if (r.w == 0.0f)
        return false;
    float inv = 1.0f / r.w;
    out = Vector3f(r.x * inv, r.y * inv, r.z * inv);
    return true;
}

Vector3f Matrix4x4f::InverseMultiplyPoint3Affine(const Vector3f& p) const
{
    // The translation was applied last going forward, so it must be removed first.
    return InverseMultiplyVector3Affine(p - GetPosition());
}

Vector3f Matrix4x4f::InverseMultiplyVector3Affine(const Vector3f& v) const
{
    // Dotting with the axes multiplies by the transpose, which equals the inverse only for an
    // orthonormal basis. With a uniform scale of 2, a transformed vector would come back 4 times
    // too long.
    return Vector3f(Dot(GetAxisX(), v), Dot(GetAxisY(), v), Dot(GetAxisZ(), v));
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view, in radians: 90 degrees gives 45 degrees, about 0.785, and a
    // cotangent of 1.
    float halfAngle = fovYDegrees * 0.5f / 360.0f * kTwoPI;
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow SetPerspectiveCotan, which clears the matrix and writes the undivided cotangent
    // here.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotanHalfFov, float zNear, float zFar)
{
    SetZero();
    // Negative when zFar is beyond zNear. For near 1 and far 3 it is -2, so the depth row holds -2
    // and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
    float deltaZ = zNear - zFar;
    Get(0, 0) = cotanHalfFov;
    Get(1, 1) = cotanHalfFov;
    Get(2, 2) = (zNear + zFar) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    // Makes clip w equal to -z, the distance in front of the camera, which the later division
    // uses.
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    float dx = right - left, dy = top - bottom, dz = zFar - zNear;
    Get(0, 0) = 2.0f / dx;
    Get(1, 1) = 2.0f / dy;
    Get(2, 2) = -2.0f / dz;
    // The offsets centre the box after scaling: left 0 and right 4 give scale 0.5 and offset -1,
    // so x = 0 maps to -1 and x = 4 to 1. An empty range on any axis would divide by zero.
    Get(0, 3) = -(right + left) / dx;
    Get(1, 3) = -(top + bottom) / dy;
    Get(2, 3) = -(zFar + zNear) / dz;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    float dx = right - left, dy = top - bottom, dz = zFar - zNear;
    Get(0, 0) = 2.0f * zNear / dx;
    Get(1, 1) = 2.0f * zNear / dy;
    // The off-centre terms sit in column 2, not column 3, because they are multiplied by z and so
    // survive the division by w = -z. Both are 0 for a symmetric frustum.
    Get(0, 2) = (right + left) / dx;
    Get(1, 2) = (top + bottom) / dy;
    Get(2, 2) = -(zFar + zNear) / dz;
    Get(2, 3) = -2.0f * zFar * zNear / dz;
    Get(3, 2) = -1.0f;
    return *this;
}

bool Matrix4x4f::IsPerspective() const
{
    // The comparison is exact, so rounding noise in row 3 is enough to make an affine matrix count
    // as perspective.
    return Get(3, 0) != 0.0f || Get(3, 1) != 0.0f || Get(3, 2) != 0.0f || Get(3, 3) != 1.0f;
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float zNear, float zFar)
{
    float dz = zFar - zNear;
    // The two kinds of projection store depth differently, so the current row 3 picks the formula.
    // The x and y rows stay as they are, which keeps a perspective's field of view.
    if (IsPerspective())
    {
        Get(2, 2) = -(zNear + zFar) / dz;
        Get(2, 3) = -2.0f * zFar * zNear / dz;
    }
    else
    {
        Get(2, 2) = -2.0f / dz;
        Get(2, 3) = -(zNear + zFar) / dz;
    }
    return *this;
}

Matrix4x4f::FrustumExtents Matrix4x4f::GetProjectionExtents() const
{
    FrustumExtents e;
    if (!IsPerspective())
    {
        // Solves the SetOrtho equations backwards. Near 1 and far 3 are stored as -1 and -2,
        // giving (-2 + 1) / -1 = 1 and (-2 - 1) / -1 = 3.
        e.zNear = (Get(2, 3) + 1.0f) / Get(2, 2);
        e.zFar = (Get(2, 3) - 1.0f) / Get(2, 2);
        e.left = (-1.0f - Get(0, 3)) / Get(0, 0);
        e.right = (1.0f - Get(0, 3)) / Get(0, 0);
        e.bottom = (-1.0f - Get(1, 3)) / Get(1, 1);
        e.top = (1.0f - Get(1, 3)) / Get(1, 1);
    }
    else
    {
        // Near 1 and far 3 are stored as -2 and -3, giving -3 / -3 = 1 and -3 / -1 = 3. zNear has
        // to be known first, because the side extents below are measured on the near plane.
        e.zNear = Get(2, 3) / (Get(2, 2) - 1.0f);
        e.zFar = Get(2, 3) / (Get(2, 2) + 1.0f);
        e.left = (Get(0, 2) - 1.0f) * e.zNear / Get(0, 0);
        e.right = (Get(0, 2) + 1.0f) * e.zNear / Get(0, 0);
        e.bottom = (Get(1, 2) - 1.0f) * e.zNear / Get(1, 1);
        e.top = (Get(1, 2) + 1.0f) * e.zNear / Get(1, 1);
    }
    return e;
}

bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Rows of [in | I]; pivoting exchanges row pointers, not the data.
    float storage[4][8];
    float* rows[4];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            storage[r][c] = in.Get(r, c);
            storage[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
        rows[r] = storage[r];
    }

    for (int col = 0; col < 4; ++col)
    {
        // Taking the largest remaining entry of the column as pivot limits rounding error and
        // avoids a zero pivot where another row can supply one.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(rows[r][col]) > std::fabs(rows[pivot][col]))
                pivot = r;
        float* tmp = rows[col];
        rows[col] = rows[pivot];
        rows[pivot] = tmp;

        float p = rows[col][col];
        // Even the largest candidate is 0, so the matrix is singular. If out is also in, the input
        // is lost here.
        if (p == 0.0f)
        {
            out.SetZero();
            return false;
        }
        float invPivot = 1.0f / p;
        for (int c = 0; c < 8; ++c)
            rows[col][c] *= invPivot;
        for (int r = 0; r < 4; ++r)
        {
            if (r == col)
                continue;
            // Copied before the inner loop, which overwrites rows[r][col] at c == col and would
            // otherwise change the factor halfway through the row.
            float f = rows[r][col];
            if (f == 0.0f)
                continue;
            for (int c = 0; c < 8; ++c)
                rows[r][c] -= f * rows[col][c];
        }
    }

    // The left half is now the identity and the right half the inverse. Reading through the row
    // pointers keeps the exchanged order; storage itself was never reordered.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = rows[r][c + 4];
    return true;
}

bool InvertMatrix3x4(const Matrix4x4f& in, Matrix4x4f& out)
{
    float d = in.GetDeterminant3x3();
    // Squaring makes the limit independent of the sign, so mirrored matrices pass. It rejects |d|
    // below about 3.2e-13: a uniform scale of 0.0001 (d = 1e-12) is accepted, one of 0.00005 is
    // not.
    if (d * d < 1e-25f)
    {
        out.SetZero();
        return false;
    }
    float invDet = 1.0f / d;
    const Matrix4x4f& m = in;
    Matrix4x4f result;
    // The 3x3 block is the transposed cofactor matrix divided by the determinant.
    result(0, 0) = (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) * invDet;
    result(0, 1) = (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) * invDet;
    result(0, 2) = (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) * invDet;
    result(1, 0) = (m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2)) * invDet;
    result(1, 1) = (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) * invDet;
    result(1, 2) = (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) * invDet;
    result(2, 0) = (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)) * invDet;
    result(2, 1) = (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) * invDet;
    result(2, 2) = (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) * invDet;
    Vector3f t = m.GetPosition();
    // The inverse translation is minus the inverted block times the old translation, so the block
    // must be complete first.
    for (int r = 0; r < 3; ++r)
        result(r, 3) = -(result(r, 0) * t.x + result(r, 1) * t.y + result(r, 2) * t.z);
    result(3, 0) = result(3, 1) = result(3, 2) = 0.0f;
    result(3, 3) = 1.0f;
    out = result;
    return true;
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
    int count)
{
    // Strides count bytes, so points can sit inside larger vertex records. memcpy avoids any
    // alignment demand, and each point is read whole before its result is written, so equal
    // strides allow in-place use.
    const char* src = reinterpret_cast<const char*>(in);
    char* dst = reinterpret_cast<char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f p;
        std::memcpy(&p, src, sizeof(p));
        Vector3f r = m.MultiplyVector3(p);
        std::memcpy(dst, &r, sizeof(r));
    }
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
    int count)
{
    const char* src = reinterpret_cast<const char*>(in);
    char* dst = reinterpret_cast<char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f p;
        std::memcpy(&p, src, sizeof(p));
        // Unlike TransformPoints3x3, this adds the translation, so it is meant for positions and
        // the other for directions.
        Vector3f r = m.MultiplyPoint3(p);
        std::memcpy(dst, &r, sizeof(r));
    }
}
