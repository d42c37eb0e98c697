/*
 * Gives the controller a view of its own, sized to the main screen, and answers the orientation
 * and status bar questions through replaceable functions shared by all controllers, falling back
 * to the base class.
 */
#include "Platform/UIKit/PlayerViewController.h"

const char* const AVLayerVideoGravityResize = "AVLayerVideoGravityResize";
const char* const AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

namespace
{
    AVPlayerViewController::OrientationsAnswer s_Orientations = nullptr;
    AVPlayerViewController::StatusBarAnswer s_StatusBarHidden = nullptr;
}

AVPlayerViewController::AVPlayerViewController() : m_OwnView(plat::MainScreen().bounds)
{
    SetView(&m_OwnView);
}

AVPlayerViewController::~AVPlayerViewController()
{
    // Members are destroyed before the base class part, so the base must let go of m_OwnView here.
    SetView(nullptr);
}

unsigned AVPlayerViewController::GetSupportedInterfaceOrientations() const
{
    return s_Orientations ? s_Orientations(*this) : plat::ViewController::GetSupportedInterfaceOrientations();
}

bool AVPlayerViewController::PrefersStatusBarHidden() const
{
    return s_StatusBarHidden ? s_StatusBarHidden(*this) : plat::ViewController::PrefersStatusBarHidden();
}

// Sets both answers at once: null for one drops its earlier replacement.
void AVPlayerViewController::ReplaceAnswers(OrientationsAnswer orientations, StatusBarAnswer statusBarHidden)
{
    s_Orientations = orientations;
    s_StatusBarHidden = statusBarHidden;
}
