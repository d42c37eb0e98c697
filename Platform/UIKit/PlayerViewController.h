// The platform's full-screen movie controller: shows a player in its own full-screen view, with or
// without playback controls. The stand-in draws nothing; it keeps its settings for the shell and
// its tests. Its two answers (supported orientations, status bar hidden) can be replaced, as the
// platform lets an application replace a class's methods. Main thread.
#pragma once

#include <memory>
#include <string>

#include "Platform/MediaKit/MediaKit.h"
#include "Platform/UIKit/View.h"

extern const char* const AVLayerVideoGravityResize;
extern const char* const AVLayerVideoGravityResizeAspect;
extern const char* const AVLayerVideoGravityResizeAspectFill;

struct UIColor
{
    float red, green, blue, alpha;
};

class AVPlayerViewController : public plat::ViewController
{
public:
    AVPlayerViewController();
    ~AVPlayerViewController() override;
    AVPlayerViewController(const AVPlayerViewController&) = delete;
    AVPlayerViewController& operator=(const AVPlayerViewController&) = delete;

    std::shared_ptr<AVPlayer> player;
    bool showsPlaybackControls = true;
    std::string videoGravity = AVLayerVideoGravityResizeAspect;
    bool allowsPictureInPicturePlayback = true;
    UIColor backgroundColor{0, 0, 0, 1};  // of its view
    void* transitioningDelegate = nullptr;

    unsigned GetSupportedInterfaceOrientations() const override;
    bool PrefersStatusBarHidden() const override;

    typedef unsigned (*OrientationsAnswer)(const AVPlayerViewController& controller);
    typedef bool (*StatusBarAnswer)(const AVPlayerViewController& controller);
    // Null restores the class's own answer.
    static void ReplaceAnswers(OrientationsAnswer orientations, StatusBarAnswer statusBarHidden);

private:
    plat::View m_OwnView;
};
