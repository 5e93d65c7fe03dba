// OruKel4: sonar sequencer, sonar task, pan-and-tilt, scope, detect and track. Sources join this library as they are written.
