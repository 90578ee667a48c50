extern "C" int CB_placeholder() { return 0; }
