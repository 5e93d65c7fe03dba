// OruComms: ports, decoders, encoders and the UDP controller. Sources join this library as they are written.
