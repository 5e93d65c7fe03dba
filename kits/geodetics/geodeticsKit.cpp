// Mercator, latitude/longitude and UTM zone conversions. Sources join this library as they are written.
