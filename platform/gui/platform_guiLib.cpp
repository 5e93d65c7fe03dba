// platform_gui: windows, device contexts, fonts, cursors, dialogs, images, OpenGL contexts, sound and help. Sources join this library as they are written.
