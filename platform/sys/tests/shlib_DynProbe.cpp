// A small shared library for the run-time loading tests: one function that says it was reached.
extern "C" __attribute__((visibility("default"))) int DynProbeAnswer()
{
    return 42;
}
