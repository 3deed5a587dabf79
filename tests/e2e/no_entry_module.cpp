// A loadable module without a plug-in entry point, for the host's error path.
extern "C" int halvern_test_nothing_here() { return 0; }
