// kit_gpsclock: sets the system clock from GPS time.
