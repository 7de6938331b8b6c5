// Loaded by the bundle tests: one exported function and one hidden.

extern "C" __attribute__((visibility("default"))) int MP_TestBundleAnswer() { return 42; }

extern "C" int HiddenTestBundleFunction() { return 7; }
