extern "C" int LX_placeholder() { return 0; }
