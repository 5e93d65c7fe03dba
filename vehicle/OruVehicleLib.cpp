// OruVehicle: vehicle node trees, sensor buffers and vehicle windows. Sources join this library as they are written.
