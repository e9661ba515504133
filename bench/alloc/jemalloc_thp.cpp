// The jemalloc variant of quib with transparent huge pages asked for on all
// of its memory, set from the program (jemalloc reads this symbol when it
// starts) rather than through MALLOC_CONF.
extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:always";
}
