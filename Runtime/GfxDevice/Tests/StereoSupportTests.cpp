/*
 * Exercises a device's stereo support through the device's own calls and checks the matrices it
 * stores, the viewports it applies and the draws it issues. StereoTestDevice registers itself as
 * both the device and the single-pass implementation, so requests from the stereo support come
 * back to it and are logged as text in order. Matrices are compared through the getters and
 * through the raw constant images: image 0 is the mono one, and image 1 holds both eyes, with the
 * right eye's matrix 64 bytes after the left's.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // A device that is its own single-pass stereo implementation and records what it is asked.
    class StereoTestDevice : public RecordingGfxDevice, public ISinglePassStereoImpl
    {
    public:
        std::vector<std::string> stereoCalls;

        StereoTestDevice() { GetStereoSupport().InitializeStereo(this, this); }

        void ApplyViewport(const RectInt& rect) override
        {
            // Only x is logged, so the tests tell viewports apart by giving each a different x.
            stereoCalls.push_back("ApplyViewport(" + std::to_string(rect.x) + ")");
        }
        void SetStereoConstants(int eye, bool bindOnly) override
        {
            stereoCalls.push_back("SetStereoConstants(" + std::to_string(eye) + "," + std::to_string(bindOnly) + ")");
        }
        void DrawBuffersForStereo(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange*, int,
            VertexDeclaration*, bool eyeHidden) override
        {
            // The eye is read back from the stereo support at the time of the draw, so the log
            // also proves that the current eye was switched before drawing.
            stereoCalls.push_back(
                "Draw(" + std::to_string(GetStereoSupport().GetCurrentEye()) + "," + std::to_string(eyeHidden) + ")");
        }
    };

    // Builds x' = s*x + s and y' = 2s*y. Scaled(3) times Scaled(5) gives x' = 15x + 18, while the
    // reverse order gives 15x + 20, so a swapped product is caught.
    Matrix4x4f Scaled(float s)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.Get(0, 0) = s;
        m.Get(1, 1) = 2 * s;
        m.Get(0, 3) = s;  // a translation, so the order of the product matters
        return m;
    }

    // Compares exactly, without a tolerance, so an expected matrix has to be computed by the same
    // steps as the tested one. Zero and negative zero count as equal.
    bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int i = 0; i < 16; ++i)
            if (a.m_Data[i] != b.m_Data[i])
                return false;
        return true;
    }
}

TEST(StereoSupport, ViewProjectionOfAnEyeIsTheDeviceProjectionTimesItsView)
{
    StereoTestDevice device;
    const Matrix4x4f projection = Scaled(3), view = Scaled(5);
    device.SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixProjection, projection);
    device.SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView, view);

    // The adjustment works in place, so it is done on a copy; the untouched projection is needed
    // below to check what the getter returns.
    Matrix4x4f adjusted = projection, expected;
    device.CalculateDeviceProjectionMatrix(adjusted, GetGraphicsCaps().keepsGLDepthRange, false);
    MultiplyMatrices4x4(adjusted, view, expected);
    Matrix4x4f viewProjection, passed;
    device.GetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixViewProjection, viewProjection);
    device.GetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixProjection, passed);
    EXPECT_TRUE(SameMatrix(viewProjection, expected));
    EXPECT_TRUE(SameMatrix(passed, projection));  // as passed, not adjusted

    // The eyes' constant image holds it at eye 1's view-projection slot; the left eye is untouched.
    const StereoConstantImage& eyes = device.GetStereoSupport().GetImage(1);
    Matrix4x4f stored;
    // One matrix is 16 floats of 4 bytes, 64 in all, so adding 64 skips the left eye's slot.
    std::memcpy(stored.m_Data, eyes.bytes + kStereoImageViewProjection + 64, 64);
    EXPECT_TRUE(SameMatrix(stored, expected));
    // An eye's matrices are zero until they are set.
    Matrix4x4f zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof(zero));
    Matrix4x4f left;
    device.GetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView, left);
    EXPECT_TRUE(SameMatrix(left, zero));
}

TEST(StereoSupport, UnsupportedKindsAreLoggedAndChangeNothing)
{
    StereoTestDevice device;
    LogCapture log;
    // The view-projection can be read but not set, as it is derived from the other two matrices.
    // This one call is expected to log two errors, and the failed read below a third, which makes
    // the count of 3.
    device.SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixViewProjection, Scaled(2));
    EXPECT_TRUE(log.Contains("Trying to set an unsupported stereo matrix."));
    EXPECT_TRUE(log.Contains("Invalid param to SetStereoMatrix()"));
    // Filled with a known value so that a failed read which still wrote to its output would be
    // noticed.
    Matrix4x4f out = Scaled(7);
    device.GetStereoMatrix(kStereoscopicEyeLeft, 2, out);
    EXPECT_TRUE(log.Contains("Trying to get an unsupported stereo matrix."));
    EXPECT_TRUE(SameMatrix(out, Scaled(7)));
    EXPECT_EQ(log.CountOfType(LogType_Error), 3u);
}

TEST(StereoSupport, LeavingModeOneRestoresTheDeviceViewport)
{
    StereoTestDevice device;
    device.SetViewport(RectInt(7, 0, 10, 10));
    device.SetStereoViewport(kStereoscopicEyeLeft, RectInt(1, 0, 5, 5));
    device.SetStereoViewport(kStereoscopicEyeRight, RectInt(2, 0, 5, 5));
    // Entering mode 1 applies the left eye's viewport (x = 1) and leaving it brings back the
    // device's (x = 7). Modes 2 and 3 must not touch the viewport, though they too make the left
    // eye current until mode 0 returns it to both.
    const struct
    {
        int mode;
        std::vector<std::string> calls;
    } cases[] = {
        {1, {"ApplyViewport(1)", "ApplyViewport(7)"}},
        {2, {}},
        {3, {}},
    };
    for (const auto& test : cases)
    {
        device.stereoCalls.clear();
        device.SetSinglePassStereo(test.mode);
        device.SetSinglePassStereo(test.mode);  // no change: nothing
        EXPECT_EQ(device.GetStereoSupport().GetCurrentEye(), kStereoscopicEyeLeft);
        device.SetSinglePassStereo(0);
        EXPECT_EQ(device.stereoCalls, test.calls) << test.mode;
        EXPECT_EQ(device.GetStereoSupport().GetCurrentEye(), kStereoscopicEyeBoth);
    }
}

TEST(StereoSupport, ModeOneDrawsEachActiveEye)
{
    // Bit 0 of the mask is the left eye and bit 1 the right. Mode 1 starts with the left eye
    // current, so drawing it needs no setup, whereas the right eye first needs its viewport and a
    // bind of its constants. With mask 3 the left eye comes first.
    const struct
    {
        int mask;
        std::vector<std::string> calls;
    } cases[] = {
        {2, {"ApplyViewport(2)", "SetStereoConstants(1,1)", "Draw(1,0)"}},
        {1, {"Draw(0,0)"}},
        {3, {"Draw(0,0)", "ApplyViewport(2)", "SetStereoConstants(1,1)", "Draw(1,0)"}},
    };
    for (const auto& test : cases)
    {
        // A new device per case, because a draw for the right eye would otherwise leave its state
        // behind for the next mask.
        StereoTestDevice device;
        device.SetStereoViewport(kStereoscopicEyeRight, RectInt(2, 0, 5, 5));
        device.SetSinglePassStereo(1);
        device.SetStereoActiveEye(test.mask);
        // Drops the viewport call made on entering mode 1, leaving just what DrawStereo does.
        device.stereoCalls.clear();
        device.GetStereoSupport().DrawStereo(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
        EXPECT_EQ(device.stereoCalls, test.calls) << test.mask;
    }
}

TEST(StereoSupport, PushedImagesArePoppedInReverse)
{
    StereoTestDevice device;
    // Returns a copy of the bytes: GetImage gives a reference, through which an earlier snapshot
    // would change along with later matrix writes.
    auto eyesImage = [&device] {
        const StereoConstantImage& image = device.GetStereoSupport().GetImage(1);
        return std::vector<uint8_t>(image.bytes, image.bytes + kStereoImageSize);
    };
    const std::vector<uint8_t> first = eyesImage();
    device.PushStereoState();
    device.SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixKind16, Scaled(2));
    const std::vector<uint8_t> second = eyesImage();
    // The stack now holds the first image and then the second, while the live image is about to
    // become a third. The first pop must therefore give the second image, not the first.
    device.PushStereoState();
    device.SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixKind16, Scaled(4));
    device.PopStereoState();
    EXPECT_EQ(eyesImage(), second);
    device.PopStereoState();
    EXPECT_EQ(eyesImage(), first);
    device.PopStereoState();  // nothing saved: the image stays
    EXPECT_EQ(eyesImage(), first);
    // The extra pop must leave the count at 0 and not wrap it around.
    EXPECT_EQ(device.GetStereoSupport().GetSavedImageCount(), 0u);
}

TEST(StereoSupport, InvertingTheProjectionFlipsEachEyeOnlyInASinglePassMode)
{
    for (const int mode : {0, 1, 2})
    {
        StereoTestDevice device;
        device.SetSinglePassStereo(mode);
        Matrix4x4f projection = Scaled(3);
        // Row 1 of Scaled(3) is zero except on the diagonal, and negating a zero would not show in
        // SameMatrix. These two values make a missed sign change in columns 2 and 3 visible.
        projection.Get(1, 2) = 0.25f;
        projection.Get(1, 3) = 0.5f;
        const Matrix4x4f view = Scaled(5);
        for (StereoscopicEye eye : {kStereoscopicEyeLeft, kStereoscopicEyeRight})
        {
            // The matrices are set before the inversion is switched on, so the test covers
            // rewriting what is already stored, not just flipping new values on arrival.
            device.SetStereoMatrix(eye, kStereoMatrixProjection, projection);
            device.SetStereoMatrix(eye, kStereoMatrixView, view);
        }
        Matrix4x4f adjusted = projection;
        device.CalculateDeviceProjectionMatrix(adjusted, GetGraphicsCaps().keepsGLDepthRange, false);
        Matrix4x4f flipped = adjusted;
        for (int column = 1; column < 4; ++column)
            flipped.Get(1, column) = -flipped.Get(1, column);
        // In mode 0 the eyes keep their unflipped projection. In modes 1 and 2 row 1 is negated,
        // and the view-projection must be rebuilt from that flipped matrix, not left as it was.
        const Matrix4x4f expectedProjection = mode == 0 ? adjusted : flipped;
        Matrix4x4f expectedViewProjection;
        MultiplyMatrices4x4(expectedProjection, view, expectedViewProjection);

        // The flag goes first, so that the notification already sees the new setting.
        device.SetInvertProjectionMatrix(true);
        device.GetStereoSupport().OnInvertProjectionChanged();

        const StereoConstantImage& eyes = device.GetStereoSupport().GetImage(1);
        for (StereoscopicEye eye : {kStereoscopicEyeLeft, kStereoscopicEyeRight})
        {
            Matrix4x4f stored, storedViewProjection, viewProjection;
            // The eye's enum value serves as the slot index: 0 for left, 1 for right.
            std::memcpy(stored.m_Data, eyes.bytes + kStereoImageProjection + 64 * eye, 64);
            std::memcpy(storedViewProjection.m_Data, eyes.bytes + kStereoImageViewProjection + 64 * eye, 64);
            device.GetStereoMatrix(eye, kStereoMatrixViewProjection, viewProjection);
            EXPECT_TRUE(SameMatrix(stored, expectedProjection)) << mode << " eye " << eye;
            EXPECT_TRUE(SameMatrix(storedViewProjection, expectedViewProjection)) << mode << " eye " << eye;
            EXPECT_TRUE(SameMatrix(viewProjection, expectedViewProjection)) << mode << " eye " << eye;
        }
        // The mono image takes the device's flipped projection in every mode.
        Matrix4x4f mono;
        std::memcpy(mono.m_Data, device.GetStereoSupport().GetImage(0).bytes + kStereoImageProjection, 64);
        EXPECT_TRUE(SameMatrix(mono, device.GetDeviceProjectionMatrix())) << mode;
    }
}
