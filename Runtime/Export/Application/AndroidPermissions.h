// The permission names of the Android permission API; nothing on this platform asks for them.
#pragma once

constexpr const char* kAndroidPermissionNames[] = {"android.permission.CAMERA", "android.permission.RECORD_AUDIO",
    "android.permission.ACCESS_FINE_LOCATION", "android.permission.ACCESS_COARSE_LOCATION",
    "android.permission.READ_EXTERNAL_STORAGE", "android.permission.WRITE_EXTERNAL_STORAGE"};
