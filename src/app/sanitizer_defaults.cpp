// Linked into the programs of the sanitizer builds and the fuzzers only.
//
// The leak check of this toolchain's sanitizer runtime learns where each loaded library's
// thread-local block lies by watching __tls_get_addr, and when a block happens to start 16 bytes
// past a page boundary it takes the 16 bytes before it for a header of an old C library that
// held the block's bounds. The C library here keeps no such header: the block is a plain heap
// allocation, so the "bounds" it reads are garbage, and the leak scan at exit crashes on them
// ("Tracer caught signal 11", exit 1) in whichever run the heap layout puts a block there.
// Without the watching the block is still found the ordinary way (the thread's table of blocks
// points at it), so no leak goes unseen.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
