// platform_video: AVI and WMV writers. Sources join this library as they are written.
