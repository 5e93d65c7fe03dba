// platform_video: AVI and WMV writers.
