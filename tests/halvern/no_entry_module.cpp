// A loadable module that exports no VST 2.4 entry point.
extern "C" __attribute__((visibility("default"))) int halvern_test_unrelated_function() { return 7; }
