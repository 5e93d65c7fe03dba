// status texts shared with other processes through shared memory. Sources join this library as they are written.
