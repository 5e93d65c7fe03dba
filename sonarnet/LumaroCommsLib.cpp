// LumaroComms: the sonar network library. Sources join this library as they are written.
