// The main bundle's contents as far as the shell looks at them: its information dictionary's
// values, the resources it holds by name and type, the images it can load, its nibs and its launch
// storyboard. A fresh process has an empty bundle; the player or a test fills it.
#pragma once

#include <functional>

#include "Platform/UIKit/View.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace plat
{
    // An image the bundle holds: a name and its size in points.
    struct Image
    {
        core::string name;
        double width;
        double height;
    };

    class ImageView : public View
    {
    public:
        ImageView(const Rect& frame, const Image* image) : View(frame), m_Image(image) {}
        const Image* GetImage() const { return m_Image; }
        void SetImage(const Image* image) { m_Image = image; }

    private:
        const Image* m_Image;
    };

    // A spinning system indicator; styles as the platform numbers them.
    class ActivityIndicatorView : public View
    {
    public:
        explicit ActivityIndicatorView(int style) : View(Rect{0, 0, 20, 20}), m_Style(style), m_Animating(false) {}
        int GetStyle() const { return m_Style; }
        bool IsAnimating() const { return m_Animating; }
        void StartAnimating() { m_Animating = true; }
        void StopAnimating() { m_Animating = false; }

    private:
        int m_Style;
        bool m_Animating;
    };

    namespace Bundle
    {
        // Information dictionary values; null when the key is absent. Arrays hold texts.
        const core::string* GetInfoString(const char* key);
        const dynamic_array<core::string>* GetInfoArray(const char* key);
        void SetInfoString(const char* key, const char* value);
        void SetInfoArray(const char* key, const dynamic_array<core::string>& values);
        void RemoveInfoValue(const char* key);

        // Resources by name and type ("LaunchScreen", "storyboardc").
        bool HasResource(const char* name, const char* type);
        void AddResource(const char* name, const char* type);
        // "<bundle>/<name>.<type>" of a resource the bundle holds, else empty.
        core::string PathForResource(const char* name, const char* type);

        // Images by name, as the platform's named-image lookup finds them (the asset catalogue
        // and the bundle's files), and images only a file path loads.
        void AddNamedImage(const Image& image);
        void AddImageFile(const char* path, const Image& image);
        const Image* ImageNamed(const char* name);
        const Image* ImageWithContentsOfFile(const char* path);

        // A nib's first top-level object; the caller owns the view. Null when the bundle has no
        // loader for the name.
        typedef std::function<View*()> NibLoader;
        void SetNibLoader(const char* name, NibLoader loader);
        View* LoadNibFirstObject(const char* name);

        // The initial view controller of a storyboard; the caller owns it. Null when none is set.
        typedef std::function<ViewController*()> StoryboardLoader;
        void SetStoryboardLoader(const char* name, StoryboardLoader loader);
        ViewController* InstantiateInitialViewController(const char* name);

        // Whether the platform has its data-asset class (it has from iOS 9 on); tests take it away.
        bool HasDataAssetClass();
        void SetDataAssetClassPresent(bool present);

        // Empties the bundle's dictionary values, resources, images, nibs and storyboards, and
        // gives back the data-asset class.
        void ResetContents();
    }
}
