// sets the system clock from GPS time. Sources join this library as they are written.
