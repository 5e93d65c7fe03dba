// OruApp: application object, workspace, logger and reader. Sources join this library as they are written.
