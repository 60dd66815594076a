// A shared object without the plugin symbol, for the host's loading tests.
extern "C" __attribute__((visibility("default"))) int not_a_plugin_answer() { return 1; }
