// OruCore: the platform core. Sources join this library as they are written.
