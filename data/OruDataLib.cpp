// OruData: ping, image, target and sensor records, geodesy, speed of sound and tides. Sources join this library as they are written.
