// OruTask: task framework and sonar views. Sources join this library as they are written.
