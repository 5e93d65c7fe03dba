// our own bottom detector behind the interfaces the sequencer calls. Sources join this library as they are written.
