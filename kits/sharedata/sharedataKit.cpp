// kit_sharedata: status texts shared with other processes through shared memory.
