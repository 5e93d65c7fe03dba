// OruDsp: plan, section and model displays. Sources join this library as they are written.
